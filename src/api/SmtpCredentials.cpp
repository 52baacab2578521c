// SetSmtpCredentials and the credentials it keeps for the sending exports.
#include "api/SmtpCredentials.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "api/CallAdmission.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
#include "net/TlsChannel.h"
#include "smtp/SmtpSession.h"
#include "tarvex.h"
#include "ui/ReportStatus.h"

namespace {

struct CSmtpCredentials {
  std::string strUser;
  std::string strPassword;
};

// Built on the first call and shared from then on: SetSmtpCredentials writes through this
// reference, PrepareSmtpSession reads it.
CSmtpCredentials& Credentials() {
  static CSmtpCredentials s_credentials;
  return s_credentials;
}

// Overwrites the characters first, since clear() alone only resets the length and leaves them in
// the buffer.
void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

// Read anew at each call; only the exact value "1" allows it, so "true" or an unset variable does
// not.
bool PlaintextAuthAllowed() {
  const char* value = std::getenv("TARVEX_ALLOW_PLAINTEXT_AUTH");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

bool PrepareSmtpSession(CSmtpSession& session, const Common::ServerEndpoint& endpoint, CDlgMsg& window) {
  const CSmtpCredentials& credentials = Credentials();
  session.SetSecurity(endpoint.eSecurity);
  // Tested before the copies below, so a refused session is not given the stored user or password.
  // Without a user, a plaintext connection passes.
  if (!credentials.strUser.empty() && endpoint.eSecurity == Common::ServerSecurity::kPlain &&
      !PlaintextAuthAllowed()) {
    ReportStatusText(window, "SMTP認証は暗号化された接続でのみ行います");
    return false;
  }
  // Assigned even when empty, which clears what an earlier connection left on the reused
  // g_smtpSession.
  session.m_strUser = credentials.strUser;
  session.m_strPassword = credentials.strPassword;
  session.m_bRequireLogin = !credentials.strUser.empty();
  return true;
}

void ReportSmtpConnectFailure(const CSmtpSession& session, CDlgMsg& window) {
  // A TLS failure takes precedence over a refused login; with neither, no line is written.
  if (session.TlsFailure() != Platform::TlsFailure::kNone) {
    ReportStatus(window, "TLS接続失敗[%s]", TlsFailureText(session.TlsFailure()));
  } else if (session.LoginFailed()) {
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
    // Both old values go before the new are read, so a new user is never paired with the old
    // password.
    Wipe(credentials.strUser);
    Wipe(credentials.strPassword);
    credentials.strUser = ArgumentText(user);
    // No user, no login: a password alone is not kept.
    if (!credentials.strUser.empty()) credentials.strPassword = ArgumentText(password);
  } catch (...) {
  }
}

}  // extern "C"
