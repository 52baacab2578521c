// The mailbox exports: ConnectPopServer, RecvPopCount, RecvPopSubject,
// DelPopMail and DisConnectPopServer, all on the one POP3 client.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/CallAdmission.h"
#include "api/ConnectionState.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "api/RetrievalSupport.h"
#include "common/ServerAddress.h"
#include "dialup/DialUp.h"
#include "platform/HostString.h"
#include "pop3/PopClient.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

constexpr int kPop3Port = 110;

// The count at the start of a STAT text: its first token (up to a blank,
// tab or line feed), without surrounding double quotes, read as a decimal.
// False for a count that is negative or does not fit the result: no count
// of messages at all, rather than a wrong one.
bool CountFromStatText(const std::string& text, int32_t& count) {
  std::string token = text.substr(0, text.find_first_of(" \t\n"));
  if (token.size() >= 2 && token.front() == '"') token = token.substr(1, token.size() - 2);
  errno = 0;
  const long long value = std::strtoll(token.c_str(), nullptr, 10);
  count = 0;
  if (errno == ERANGE || value < 0 || value > INT32_MAX) return false;
  count = static_cast<int32_t>(value);
  return true;
}

}  // namespace

extern "C" {

TARVEX_API int32_t ConnectPopServer(int32_t dialUp, const char* host, const char* user, const char* password) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kPopConnect, "ConnectPopServer");
  if (!call.Admitted()) return 0;
  try {
    const std::string hostText = ArgumentText(host);
    OpenProgressWindow(kTitleReceiving);
    g_popSucceeded = 1;
    g_popDialUp = dialUp;
    if (dialUp != 0 && !DialFirstEntry(g_dlgMsg)) {
      g_popSucceeded = 0;
      return 0;
    }
    ReportStatus(g_dlgMsg, "ログイン[%s]...", hostText.c_str());
    // "host", "host:port", "[v6]:port" or a bare IPv6 literal; POP3's own
    // port unless one is given. A scheme in front asks for TLS.
    Common::ServerEndpoint endpoint;
    if (!Common::ParseServerEndpoint(hostText, Common::MailProtocol::kPop3, kPop3Port, endpoint)) {
      ReportStatusText(g_dlgMsg, "サーバーのアドレスが正しくありません");
      ReportStatus(g_dlgMsg, "失敗");
      g_popSucceeded = 0;
      return 0;
    }
    g_popClient.SetSecurity(endpoint.eSecurity);
    if (!g_popClient.Login(endpoint.strHost, endpoint.nPort, ArgumentText(user), ArgumentText(password))) {
      ReportStatus(g_dlgMsg, "失敗");
      g_popSucceeded = 0;
      return 0;
    }
    return 1;
  } catch (...) {
    g_popSucceeded = 0;
    return 0;
  }
}

TARVEX_API int32_t RecvPopCount(void) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kPopCall, "RecvPopCount");
  if (!call.Admitted()) return 0;
  try {
    std::string text;
    if (!g_popClient.Stat(text)) {
      ReportStatus(g_dlgMsg, "ステータス取得失敗");
      g_popSucceeded = 0;
    }
    int32_t count = 0;
    if (!CountFromStatText(text, count) && !text.empty()) {
      ReportStatus(g_dlgMsg, "ステータス取得失敗");
      g_popSucceeded = 0;
    }
    return count;
  } catch (...) {
    // Memory ran out: the failure line all the same.
    g_popSucceeded = 0;
    try {
      ReportStatus(g_dlgMsg, "ステータス取得失敗");
    } catch (...) {
    }
    return 0;
  }
}

TARVEX_API char* RecvPopSubject(int32_t number) {
  if (!LibraryUsable()) return EmptyHostString();
  const CExportCall call(ExportRole::kPopCall, "RecvPopSubject");
  if (!call.Admitted()) return EmptyHostString();
  try {
    std::string header;
    std::string subject;
    if (g_popClient.GetHeader(number, header)) {
      subject = Retrieval::SubjectAsWritten(header);
      ReportStatus(g_dlgMsg, "メール[%s]", subject.c_str());
    } else {
      g_popSucceeded = 0;
      ReportStatus(g_dlgMsg, "サブジェクト取得失敗 No.%d", static_cast<int>(number));
    }
    return Platform::AllocHostString(subject);
  } catch (...) {
    g_popSucceeded = 0;
    try {
      ReportStatus(g_dlgMsg, "サブジェクト取得失敗 No.%d", static_cast<int>(number));
    } catch (...) {
    }
    return EmptyHostString();
  }
}

TARVEX_API int32_t DelPopMail(int32_t number) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kPopCall, "DelPopMail");
  if (!call.Admitted()) return 0;
  try {
    if (g_popClient.Delete(number)) return 1;
    ReportStatus(g_dlgMsg, "メール削除失敗 No.%d", static_cast<int>(number));
    g_popSucceeded = 0;
    return 0;
  } catch (...) {
    g_popSucceeded = 0;
    return 0;
  }
}

TARVEX_API int32_t DisConnectPopServer(void) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kPopDisconnect, "DisConnectPopServer");
  if (!call.Admitted()) return call.Cancels() ? 1 : 0;
  int32_t closed = 0;
  if (g_callAdmission.TakeCancelClose(ExportRole::kPopDisconnect, closed)) return closed;
  try {
    g_popClient.Quit();
    ReportStatus(g_dlgMsg, "終了...");
    return CloseProgressWindow(g_popDialUp, g_popSucceeded);
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
