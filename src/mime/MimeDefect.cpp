// CollectMimeDefects and HasIncompleteContent: a part tree's defects gathered with their part paths.
#include "mime/MimeDefect.h"

#include "mime/MimePart.h"

namespace {

// Walks a part tree depth first and copies each defect together with the dotted path of its part.
void Collect(const CMimePart& part, const std::string& path, std::vector<LocatedMimeDefect>& out) {
  for (const MimeDefect& defect : part.m_defects) out.push_back(LocatedMimeDefect{defect, path});
  for (size_t i = 0; i < part.m_parts.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    // The root's path is empty, so its children get "1", "2" without a leading dot.
    Collect(*part.m_parts[i], path.empty() ? number : path + "." + number, out);
  }
}

}  // namespace

std::vector<LocatedMimeDefect> CollectMimeDefects(const CMimePart& part) {
  std::vector<LocatedMimeDefect> defects;
  Collect(part, std::string(), defects);
  return defects;
}

// Looks at this part's own defects and not at its children's, so a multipart does not report a
// child that was cut.
bool HasIncompleteContent(const CMimePart& part) {
  for (const MimeDefect& defect : part.m_defects) {
    if (defect.kind == MimeDefectKind::kTruncatedContent || defect.kind == MimeDefectKind::kDataAfterPadding) {
      return true;
    }
  }
  return false;
}
