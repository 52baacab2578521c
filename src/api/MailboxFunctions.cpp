// The mailbox exports: ConnectPopServer, RecvPopCount, RecvPopSubject,
// DelPopMail and DisConnectPopServer, all on the one POP3 client.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/ConnectionState.h"
#include "api/ExportFrame.h"
#include "api/OAuth2Token.h"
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
// tab or line feed), without surrounding double quotes, read as a decimal
// as far as its digits go ("12abc" is 12). False for a token that starts
// with no number at all (a reply without its count is no empty mailbox),
// and for a count that is negative or does not fit the result: no count of
// messages at all, rather than a wrong one.
bool CountFromStatText(const std::string& text, int32_t& count) {
  std::string token = text.substr(0, text.find_first_of(" \t\n"));
  if (token.size() >= 2 && token.front() == '"') token = token.substr(1, token.size() - 2);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(token.c_str(), &end, 10);
  count = 0;
  if (end == token.c_str() || errno == ERANGE || value < 0 || value > INT32_MAX) return false;
  count = static_cast<int32_t>(value);
  return true;
}

}  // namespace

extern "C" {

TARVEX_API int32_t ConnectPopServer(int32_t dialUp, const char* host, const char* user, const char* password) {
  return ExportFrame::Run(ExportRole::kPopConnect, "ConnectPopServer", [&](CExportRun& run) -> int32_t {
    const std::string hostText = ArgumentText(host);
    OpenProgressWindow(kTitleReceiving);
    g_popDialUp = dialUp;
    if (dialUp != 0 && !DialForJob()) {
      run.MarkFailed();
      return 0;
    }
    ReportStatus(g_dlgMsg, StatusLines::kLoggingIn, Common::ServerAddressForDisplay(hostText).c_str());
    // "host", "host:port", "[v6]:port" or a bare IPv6 literal; POP3's own
    // port unless one is given. A scheme in front asks for TLS.
    Common::ServerEndpoint endpoint;
    if (!Common::ParseServerEndpoint(hostText, Common::MailProtocol::kPop3, kPop3Port, endpoint)) {
      ReportStatusText(g_dlgMsg, StatusLines::kBadAddress);
      run.FailText(StatusLines::kFailed);
      return 0;
    }
    const std::string userText = ArgumentText(user);
    if (!OAuth2LoginAllowed(userText, endpoint, g_dlgMsg)) {
      run.FailText(StatusLines::kFailed);
      return 0;
    }
    g_popClient.SetSecurity(endpoint.eSecurity);
    g_popClient.SetTokenSource(&HostOAuth2Tokens());
    // A token allowed over plaintext goes the way it goes over TLS.
    g_popClient.SetSaslOnPlaintext(HasOAuth2Token() && PlaintextAuthAllowed());
    const PopLoginOutcome outcome =
        g_popClient.Login(endpoint.strHost, endpoint.nPort, userText, SecretArgument(password));
    if (!outcome) {
      ReportPopLogin(g_dlgMsg, outcome);
      run.FailText(StatusLines::kFailed);
      return 0;
    }
    return 1;
  });
}

TARVEX_API int32_t RecvPopCount(void) {
  const auto failureLine = [] { ReportStatusText(g_dlgMsg, StatusLines::kStatFailed); };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopCount", failureLine, [](CExportRun& run) -> int32_t {
    std::string text;
    if (!g_popClient.Stat(text)) {
      run.Fail();
      return 0;
    }
    int32_t count = 0;
    if (!CountFromStatText(text, count)) run.Fail();
    return count;
  });
}

TARVEX_API char* RecvPopSubject(int32_t number) {
  const auto failureLine = [number] {
    ReportStatus(g_dlgMsg, StatusLines::kSubjectFailed, static_cast<int>(number));
  };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopSubject", failureLine, [number](CExportRun& run) -> char* {
    std::string header;
    std::string subject;
    if (g_popClient.GetHeader(number, header)) {
      subject = Retrieval::SubjectAsWritten(header);
      ReportStatus(g_dlgMsg, StatusLines::kSubject, subject.c_str());
    } else {
      run.Fail();
    }
    return Platform::AllocHostString(subject);
  });
}

TARVEX_API int32_t DelPopMail(int32_t number) {
  const auto failureLine = [number] {
    ReportStatus(g_dlgMsg, StatusLines::kDeleteFailed, static_cast<int>(number));
  };
  return ExportFrame::Run(ExportRole::kPopCall, "DelPopMail", failureLine, [number](CExportRun& run) -> int32_t {
    if (g_popClient.Delete(number)) return 1;
    run.Fail();
    return 0;
  });
}

TARVEX_API int32_t DisConnectPopServer(void) {
  return ExportFrame::Run(ExportRole::kPopDisconnect, "DisConnectPopServer", [](CExportRun& run) -> int32_t {
    g_popClient.Quit();
    ReportStatusText(g_dlgMsg, StatusLines::kClosing);
    return CloseProgressWindow(g_popDialUp, run.Succeeded() ? 1 : 0);
  });
}

}  // extern "C"
