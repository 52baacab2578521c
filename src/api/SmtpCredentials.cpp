// SetSmtpCredentials and the credentials it keeps for the sending exports.
#include "api/SmtpCredentials.h"

#include <cstdlib>
#include <cstring>

#include "api/ExportFrame.h"
#include "api/OAuth2Token.h"
#include "common/Secret.h"
#include "smtp/SmtpSession.h"
#include "tarvex.h"
#include "ui/ReportStatus.h"

namespace {

struct CSmtpCredentials {
  std::string strUser;
  Common::CSecret password;
};

// Built on the first call and shared from then on: SetSmtpCredentials writes through this
// reference, PrepareSmtpSession reads it.
CSmtpCredentials& Credentials() {
  static CSmtpCredentials s_credentials;
  return s_credentials;
}

}  // namespace

bool PrepareSmtpSession(CSmtpSession& session, const Common::ServerEndpoint& endpoint, CDlgMsg& window) {
  const CSmtpCredentials& credentials = Credentials();
  session.SetSecurity(endpoint.eSecurity);
  if (!credentials.strUser.empty() && endpoint.eSecurity == Common::ServerSecurity::kPlain &&
      !PlaintextAuthAllowed()) {
    ReportStatusText(window, StatusLines::kSmtpAuthPlaintext);
    return false;
  }
  // A token logs in with the credentials' user, over TLS only.
  if (!OAuth2LoginAllowed(credentials.strUser, endpoint, window)) return false;
  session.SetTokenSource(&HostOAuth2Tokens());
  session.SetCredentials(credentials.strUser, credentials.password.View());
  session.SetRequireLogin(!credentials.strUser.empty());
  return true;
}

extern "C" {

TARVEX_API void TARVEX_CALL SetSmtpCredentials(const char* user, const char* password) {
  ExportFrame::Run(ExportRole::kSetting, "SetSmtpCredentials", [user, password](CExportRun&) {
    CSmtpCredentials& credentials = Credentials();
    credentials.password.Clear();
    credentials.strUser = ArgumentText(user);
    // No user, no login: a password alone is not kept. Taken from the
    // host's text itself, so that no other copy of it is left behind.
    if (!credentials.strUser.empty()) credentials.password.Assign(SecretArgument(password));
  });
}

}  // extern "C"
