// SetSmtpCredentials and the credentials it keeps for the sending exports.
#include "api/SmtpCredentials.h"

#include <cstdlib>
#include <cstring>

#include "api/CallAdmission.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
#include "common/Secret.h"
#include "net/TlsChannel.h"
#include "smtp/SmtpSession.h"
#include "tarvex.h"
#include "ui/ReportStatus.h"

namespace {

struct CSmtpCredentials {
  std::string strUser;
  Common::CSecret password;
};

CSmtpCredentials& Credentials() {
  static CSmtpCredentials s_credentials;
  return s_credentials;
}

bool PlaintextAuthAllowed() {
  const char* value = std::getenv("TARVEX_ALLOW_PLAINTEXT_AUTH");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

bool PrepareSmtpSession(CSmtpSession& session, const Common::ServerEndpoint& endpoint, CDlgMsg& window) {
  const CSmtpCredentials& credentials = Credentials();
  session.SetSecurity(endpoint.eSecurity);
  if (!credentials.strUser.empty() && endpoint.eSecurity == Common::ServerSecurity::kPlain &&
      !PlaintextAuthAllowed()) {
    ReportStatusText(window, "SMTP認証は暗号化された接続でのみ行います");
    return false;
  }
  session.SetCredentials(credentials.strUser, credentials.password.View());
  session.SetRequireLogin(!credentials.strUser.empty());
  return true;
}

void ReportSmtpConnectFailure(const CSmtpSession& session, const CSmtpResult& result, CDlgMsg& window) {
  if (session.TlsFailure() != Platform::TlsFailure::kNone) {
    ReportStatus(window, "TLS接続失敗[%s]", TlsFailureText(session.TlsFailure()));
  } else if (result.Outcome() == SmtpOutcome::kLoginRefused) {
    ReportStatusText(window, "SMTP認証失敗");
  }
}

extern "C" {

TARVEX_API void TARVEX_CALL SetSmtpCredentials(const char* user, const char* password) {
  if (!LibraryUsable()) return;
  const CExportCall call(ExportRole::kSetting, "SetSmtpCredentials");
  if (!call.Admitted()) return;
  try {
    CSmtpCredentials& credentials = Credentials();
    credentials.password.Clear();
    credentials.strUser = ArgumentText(user);
    // No user, no login: a password alone is not kept. Taken from the
    // host's text itself, so that no other copy of it is left behind.
    if (!credentials.strUser.empty()) credentials.password.Assign(SecretArgument(password));
  } catch (...) {
  }
}

}  // extern "C"
