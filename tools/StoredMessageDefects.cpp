/*
 * Finds the message file that a save has just written and lists the MIME defects in it. A caller
 * takes a CMailFolderSnapshot of the folder from StoredMailFolder before the save and asks it for
 * WrittenSince afterwards. Each path found can go to ReadStoredMessageDefects, and each defect
 * from there to DescribeDefect for one line of text. File system errors give empty results or
 * nullopt instead of exceptions from the directory calls.
 */
#include "StoredMessageDefects.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "mime/ReceivedMessage.h"

namespace fs = std::filesystem;

fs::path StoredMailFolder() {
  const char* home = std::getenv("TARVEX_HOME");
  if (home != nullptr && *home != '\0') return fs::path(home) / "MAIL";
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  // An empty path, when the link cannot be read, makes Read find no files.
  return error ? fs::path() : program.parent_path() / "MAIL";
}

// m_files is read from m_folder, not from the moved-from parameter. This relies on m_folder being
// declared first in the class.
CMailFolderSnapshot::CMailFolderSnapshot(fs::path folder) : m_folder(std::move(folder)), m_files(Read(m_folder)) {}

std::map<fs::path, CMailFolderSnapshot::FileState> CMailFolderSnapshot::Read(const fs::path& folder) {
  std::map<fs::path, FileState> files;
  std::error_code error;
  // A folder that does not exist yet gives an empty map, so every .eml file found later counts as
  // new.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code entryError;
    // The extension is compared exactly: "a.EML" is passed over.
    if (entry.path().extension() != ".eml" || !entry.is_regular_file(entryError)) continue;
    FileState state;
    state.nSize = entry.file_size(entryError);
    state.time = entry.last_write_time(entryError);
    if (!entryError) files[entry.path().filename()] = state;
  }
  return files;
}

std::vector<fs::path> CMailFolderSnapshot::WrittenSince() const {
  std::vector<fs::path> written;
  // Walks the folder as it is now, so deleted files are not reported. If a.eml is unchanged and
  // b.eml has appeared, only b.eml is returned, joined to the folder.
  for (const auto& [name, state] : Read(m_folder)) {
    const auto before = m_files.find(name);
    if (before == m_files.end() || !(before->second == state)) written.push_back(m_folder / name);
  }
  return written;
}

std::optional<std::vector<LocatedMimeDefect>> ReadStoredMessageDefects(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Load takes its length as int32_t, and so are the offsets counted; this limit keeps the casts
  // below in range.
  if (in.bad() || text.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  // RecvPopMailFile's file keeps the server's status line in front of the
  // message: no line of the header.
  std::string_view messageText(text);
  if (messageText.starts_with("+OK")) {
    const size_t lineEnd = messageText.find("\r\n");
    // For "+OK 120 octets" and its CRLF, 14 + 2 = 16 bytes are dropped. Without a CRLF the whole
    // text is status line and an empty message is loaded.
    messageText.remove_prefix(lineEnd == std::string_view::npos ? messageText.size() : lineEnd + 2);
  }
  CReceivedMessage message;
  message.Load(messageText.data(), static_cast<int32_t>(messageText.size()));
  // Offsets in the file, status line included.
  std::vector<LocatedMimeDefect> defects = CollectMimeDefects(message);
  // The size difference is the length of the status line removed: with 16 bytes dropped, a defect
  // at 40 in the message is at 56 in the file.
  for (LocatedMimeDefect& defect : defects) defect.defect.nOffset += static_cast<int32_t>(text.size() - messageText.size());
  return defects;
}

namespace {

// The switch has no default, so a compiler can warn about a kind without a text. A value outside
// the enum falls through to "unknown defect".
const char* Explain(MimeDefectKind kind) {
  switch (kind) {
    case MimeDefectKind::kUnreadableHeader:
      return "a header field runs to the end without its line end; the header could not be read";
    case MimeDefectKind::kHeaderWithoutEmptyLine:
      return "the header is not ended by an empty line";
    case MimeDefectKind::kMultipartWithoutBoundary:
      return "the multipart body has no boundary parameter and was not split into parts";
    case MimeDefectKind::kNestingTooDeep:
      return "the multipart parts are nested too deeply; this body was not split into parts";
    case MimeDefectKind::kMissingClosingBoundary:
      return "the multipart body ends without its closing boundary line";
    case MimeDefectKind::kTruncatedContent:
      return "the encoded content is cut off inside an encoded unit; its last bytes are lost";
    case MimeDefectKind::kDataAfterPadding:
      return "more base64 data follows the padding of the encoded content; it was not decoded";
    case MimeDefectKind::kBlankLineInHeader:
      return "a header line holds only blanks; it was read as folding, not as the end of the header";
    case MimeDefectKind::kTooManyParts:
      return "the message has more parts than are read; the parts from here on were not read";
  }
  return "unknown defect";
}

}  // namespace

// An empty part path means the message itself, as in "No.1 defect in the message at byte 56: ...".
std::string DescribeDefect(int number, const LocatedMimeDefect& defect) {
  const std::string where = defect.strPartPath.empty() ? "the message" : "part " + defect.strPartPath;
  return "No." + std::to_string(number) + " defect in " + where + " at byte " +
         std::to_string(defect.defect.nOffset) + ": " + Explain(defect.defect.kind);
}
