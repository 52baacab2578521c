#include "api/RetrievalSupport.h"

#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "mime/MimePart.h"
#include "platform/FileSystem.h"
#include "pop3/PopClient.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace Retrieval {

bool FetchMessage(int32_t number, std::string& retrieved, CMimePart& message) {
  if (!g_popClient.Retrieve(number, retrieved)) {
    ReportStatus(g_dlgMsg, "メール取得失敗 No.%d", static_cast<int>(number));
    g_popSucceeded = 0;
    return false;
  }
  // The end-of-data line is no part of the last body part (a base64 body
  // would read its "." as a cut group); the server's status line loads as a
  // nameless field and is never looked up.
  size_t length = retrieved.size();
  if (std::string_view(retrieved).ends_with("\r\n.\r\n")) length -= 3;
  message.Load(retrieved.data(), static_cast<int32_t>(length));
  return true;
}

void ReportRetrievalFailure(int32_t number) noexcept {
  g_popSucceeded = 0;
  try {
    ReportStatus(g_dlgMsg, "メール取得失敗 No.%d", static_cast<int>(number));
  } catch (...) {
  }
}

std::string StoredName(std::string_view name, size_t maxBytes, std::string_view folder) {
  return Common::MakeStoredFileName(
      name, Platform::UsesWindowsFileNames() ? Common::FileNameRules::kWindows : Common::FileNameRules::kPosix,
      maxBytes, folder);
}

bool StoreFile(const std::string& path, std::string_view bytes) {
  if (Platform::WriteWholeFile(path, bytes)) return true;
  ReportStatus(g_dlgMsg, "ファイル保存失敗[%s]", path.c_str());
  g_popSucceeded = 0;
  return false;
}

}  // namespace Retrieval
