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

void ParseInPlace(FetchedMessage& fetched, CMimePart& message, EndLine eEndLine) {
  std::string& reply = fetched.strReply;
  size_t length = reply.size();
  // Left out, the end-of-data line is no part of the last body part (a
  // base64 body would read its "." as a cut group).
  if (eEndLine == EndLine::kLeftOut && std::string_view(reply).ends_with("\r\n.\r\n")) length -= kEndLine.size();
  message.LoadInPlace(reply.data(), static_cast<int32_t>(length));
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
