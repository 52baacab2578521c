// What the retrieval exports share: fetching, parsing in place, the
// subject, stored names and files.
#include "api/RetrievalSupport.h"

#include "api/ExportFrame.h"
#include "api/FreeFileName.h"
#include "api/Globals.h"
#include "mime/MimeFieldValue.h"
#include "mime/MimePart.h"
#include "platform/FileSystem.h"
#include "platform/StoreFolder.h"
#include "pop3/PopClient.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace Retrieval {

namespace {

constexpr std::string_view kEndLine = ".\r\n";

// Whether the message has a body: its header ends at an empty line or at
// a line that is no field (no colon, no blank in front).
bool HasBody(std::string_view message) {
  for (size_t pos = 0; pos < message.size();) {
    const size_t end = message.find("\r\n", pos);
    if (end == std::string_view::npos) return false;
    const std::string_view line = message.substr(pos, end - pos);
    if (line.empty()) return true;
    if (line.front() != ' ' && line.front() != '\t' && line.find(':') == std::string_view::npos) return true;
    pos = end + 2;
  }
  return false;
}

}  // namespace

std::string_view FetchedMessage::Message() const {
  std::string_view message = std::string_view(strReply).substr(std::min(nStatusLineBytes, strReply.size()));
  if (message.ends_with(kEndLine)) message.remove_suffix(kEndLine.size());
  return message;
}

void ReportFetchFailure(int32_t number) {
  ReportStatus(g_dlgMsg, StatusLines::kFetchFailed, static_cast<int>(number));
}

bool FetchMessage(CExportRun& run, int32_t number, FetchedMessage& fetched) {
  CPopBufferedMessage buffered;
  if (!g_popClient.Retrieve(number, buffered)) {
    run.Fail();
    return false;
  }
  // The parser takes a 32-bit length: the reply's cap keeps every message
  // within it, in every build, so a larger one has already failed above
  // with the failure line instead of loading as an empty text.
  static_assert(CPopReplyReader::kDefaultMaxMessageBytes <= static_cast<size_t>(INT32_MAX));
  if (buffered.m_strReply.size() > static_cast<size_t>(INT32_MAX)) {
    run.Fail();
    return false;
  }
  fetched.strReply = std::move(buffered.m_strReply);
  fetched.nStatusLineBytes = buffered.m_nStatusLineBytes;
  return true;
}

void ParseInPlace(FetchedMessage& fetched, CMimePart& message, Reading eReading) {
  std::string& reply = fetched.strReply;
  size_t length = reply.size();
  // Left out, the end-of-data line is no part of the last body part (a
  // base64 body would read its "." as a cut group).
  // A message that is all header leaves it out as well: the line "." would
  // start a body (a line that is no field ends a header).
  if (std::string_view(reply).ends_with("\r\n.\r\n") &&
      (eReading == Reading::kExtensions || !HasBody(fetched.Message()))) {
    length -= kEndLine.size();
  }
  // The server's status line is no line of the header: a line without a
  // colon ends a header.
  const size_t from = std::min(fetched.nStatusLineBytes, length);
  message.SetKeepsStrayEquals(eReading == Reading::kExtensions);
  message.LoadInPlace(reply.data() + from, static_cast<int32_t>(length - from));
}

std::string SubjectAsWritten(std::string_view header) { return MimeFieldValueAsWritten(header, "Subject"); }

std::string SubjectWithoutLeadingBlanks(std::string_view header) {
  return std::string(MimeTrimLeadingBlanks(SubjectAsWritten(header)));
}

std::string StoredName(std::string_view name, size_t maxBytes, std::string_view folder) {
  return Common::MakeStoredFileName(
      name, Platform::UsesWindowsFileNames() ? Common::FileNameRules::kWindows : Common::FileNameRules::kPosix,
      maxBytes, folder);
}

void OpenStoreFolder(const std::string& base, bool bHaveBase, const char* name, Platform::CStoreFolder& folder,
                     std::string& path) {
  path.clear();
  if (!bHaveBase) return;
  path = Platform::JoinPath(base, name);
  folder.Open(base, name);
}

bool StoreFile(CExportRun& run, Platform::CStoreFolder& folder, const std::string& folderPath, const std::string& name,
               std::string_view bytes) {
  if (folder.IsOpen() && folder.WriteFile(name, bytes)) return true;
  run.Fail(StatusLines::kSaveFailed, Platform::JoinPath(folderPath, name).c_str());
  return false;
}

bool StoreNewFile(CExportRun& run, Platform::CStoreFolder& folder, const std::string& folderPath,
                  const std::string& name, std::string_view bytes, std::string& path) {
  std::string chosen;
  if (folder.IsOpen() &&
      folder.WriteNewFile([&name](int n) { return NumberedFileName(name, n); }, bytes, chosen)) {
    path = Platform::JoinPath(folderPath, chosen);
    return true;
  }
  path.clear();
  run.Fail(StatusLines::kSaveFailed, Platform::JoinPath(folderPath, name).c_str());
  return false;
}

}  // namespace Retrieval
