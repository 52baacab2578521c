// SetOAuth2Token and SetOAuth2TokenProvider, and the token source the POP3
// and SMTP logins take the token from.
#include "api/OAuth2Token.h"

#include <cstdlib>
#include <cstring>

#include "api/ExportFrame.h"
#include "common/Secret.h"
#include "tarvex.h"
#include "ui/ReportStatus.h"

namespace {

typedef int32_t(TARVEX_CALLBACK* TarvexTokenProvider)(char* token, int32_t capacity, void* context);

class CHostTokenSource final : public Common::IOAuth2TokenSource {
 public:
  // The room the provider is given for a new token.
  static constexpr int32_t kProviderCapacity = 16384;

  void Set(std::string_view token) { m_token.Assign(token); }
  void SetProvider(TarvexTokenProvider provider, void* context) {
    m_provider = provider;
    m_pContext = provider != nullptr ? context : nullptr;
  }
  std::string_view Token() const override { return m_token.View(); }
  bool Refresh() override {
    if (m_provider == nullptr) return false;
    // The provider writes into a secret's block, which is wiped whatever
    // it returns.
    Common::CSecret buffer;
    char* const room = buffer.AppendSpace(kProviderCapacity);
    std::memset(room, 0, kProviderCapacity);
    const int32_t length = m_provider(room, kProviderCapacity, m_pContext);
    if (length <= 0 || length >= kProviderCapacity) return false;
    buffer.Commit(static_cast<size_t>(length));
    m_token.Assign(buffer.View());
    return true;
  }

 private:
  Common::CSecret m_token;
  TarvexTokenProvider m_provider = nullptr;
  void* m_pContext = nullptr;
};

CHostTokenSource& Tokens() {
  static CHostTokenSource s_tokens;
  return s_tokens;
}

}  // namespace

Common::IOAuth2TokenSource& HostOAuth2Tokens() { return Tokens(); }

bool HasOAuth2Token() { return !Tokens().Token().empty(); }

bool PlaintextAuthAllowed() {
  const char* value = std::getenv("TARVEX_ALLOW_PLAINTEXT_AUTH");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

bool OAuth2LoginAllowed(const std::string& user, const Common::ServerEndpoint& endpoint, CDlgMsg& window) {
  if (!HasOAuth2Token()) return true;
  if (user.empty()) {
    ReportStatusText(window, StatusLines::kOAuth2NoUser);
    return false;
  }
  if (endpoint.eSecurity == Common::ServerSecurity::kPlain && !PlaintextAuthAllowed()) {
    ReportStatusText(window, StatusLines::kOAuth2Plaintext);
    return false;
  }
  return true;
}

extern "C" {

TARVEX_API void TARVEX_CALL SetOAuth2Token(const char* token) {
  ExportFrame::Run(ExportRole::kSetting, "SetOAuth2Token", [token](CExportRun&) {
    // Taken from the host's text itself: no other copy is left behind.
    Tokens().Set(SecretArgument(token));
  });
}

TARVEX_API void TARVEX_CALL SetOAuth2TokenProvider(int32_t(TARVEX_CALLBACK* provider)(char* token, int32_t capacity,
                                                                                       void* context),
                                                   void* context) {
  ExportFrame::Run(ExportRole::kSetting, "SetOAuth2TokenProvider",
                   [provider, context](CExportRun&) { Tokens().SetProvider(provider, context); });
}

}  // extern "C"
