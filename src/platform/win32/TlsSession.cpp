// The Windows build has no TLS layer yet: every secure address fails at
// once, with its own status line, rather than falling back to plaintext.
#include "platform/TlsSession.h"

namespace Platform {

std::unique_ptr<ITlsSession> CreateTlsClientSession(const std::string&, TlsFailure& failure) {
  failure = TlsFailure::kUnavailable;
  return nullptr;
}

}  // namespace Platform
