// The attachments of a received message and their names.
#include "mime/Attachments.h"

#include "mime/HeaderTextAsCp932.h"
#include "mime/PartProperties.h"

namespace MessageContents {

std::vector<const CMimePart*> FindAttachments(const CMimePart& message) {
  std::vector<const CMimePart*> found;
  std::vector<const CMimePart*> pending{&message};
  // Depth first, in the order of the message, without recursion: a
  // crafted message nests as deep as the parser lets it.
  while (!pending.empty()) {
    const CMimePart* part = pending.back();
    pending.pop_back();
    if (!part->m_parts.empty()) {
      for (auto child = part->m_parts.rbegin(); child != part->m_parts.rend(); ++child) pending.push_back(child->get());
    } else if (IsAttachment(*part) && !MediaTypeOf(*part).starts_with("multipart/")) {
      found.push_back(part);
    }
  }
  return found;
}

std::string AttachmentNameOf(const CMimePart& part) {
  Codec::Rfc2231Value found;
  if (!(FindParameter(part, "Content-Disposition", "filename", found) && !found.strBytes.empty()) &&
      !FindParameter(part, "Content-Type", "name", found)) {
    return {};
  }
  if (!found.strCharset.empty()) return Platform::ConvertCharsetToCp932(found.strBytes, found.strCharset).strText;
  return HeaderTextAsCp932(found.strBytes).strText;
}

}  // namespace MessageContents
