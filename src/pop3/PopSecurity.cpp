// How CPopClient gets its connection: plaintext, TLS from the first byte,
// or plaintext switched to TLS with STLS. A required TLS that cannot be had
// fails the login; it never goes on in plaintext.
#include <algorithm>

#include "net/AsyncSocketChannel.h"
#include "net/TlsChannel.h"
#include "platform/Clock.h"
#include "pop3/PopClient.h"

namespace {

constexpr size_t kSwitchReadBytes = 4096;

uint32_t Left(uint32_t start, uint32_t limitMs) {
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  return elapsed >= limitMs ? 0 : limitMs - elapsed;
}

}  // namespace

PopLoginOutcome CPopClient::TlsFailed(Platform::TlsFailure eFailure) {
  SetState(PopState::kFailed);
  // A wait called off broke the handshake: nothing to say of the server.
  if (m_waitCancel.Requested()) return {PopOutcome::kCancelled};
  return {PopOutcome::kTlsFailed, eFailure};
}

PopLoginOutcome CPopClient::OpenChannel(const std::string& host, int nPort) {
  CAsyncSocketConnector socketConnector(&m_waitCancel);
  IChannelConnector& connector = m_pConnector != nullptr ? *m_pConnector : socketConnector;
  // No connection at all: the connection's wait ran out or was called off.
  const auto noConnection = [this]() -> PopLoginOutcome {
    SetState(PopState::kFailed);
    return {m_waitCancel.Requested() ? PopOutcome::kCancelled : PopOutcome::kConnectTimedOut};
  };
  if (m_eSecurity == Common::ServerSecurity::kImplicitTls) {
    CTlsConnector tls(connector);
    m_pChannel = tls.Connect(host, nPort, kConnectTimeoutMs);
    if (m_pChannel) return {};
    if (tls.LastFailure() != Platform::TlsFailure::kNone) return TlsFailed(tls.LastFailure());
    return noConnection();
  }
  if (m_eSecurity == Common::ServerSecurity::kStartTls) {
    const Platform::TlsFailure eFailure = CheckTlsUsable(host);
    if (eFailure != Platform::TlsFailure::kNone) return TlsFailed(eFailure);
  }
  m_pChannel = connector.Connect(host, nPort, kConnectTimeoutMs);
  if (m_pChannel) return {};
  return noConnection();
}

PopLoginOutcome CPopClient::SwitchToTls(const std::string& host, uint32_t start) {
  DiscardUnasked();
  if (!m_pChannel->Send("stls\r\n", kReplyTimeoutMs)) return TlsFailed(Platform::TlsFailure::kClosed);
  // The reply is read here, not by ReadReply: every byte after its line end
  // must be seen, because whatever follows it before the greeting was put
  // there by someone who is not speaking TLS.
  CPopReplyReader reader(PopReplyKind::kSingleLine);
  size_t fed = 0;
  std::string chunk;
  for (;;) {
    chunk.clear();
    const uint32_t left = Left(start, kConnectTimeoutMs);
    const ChannelStatus status = m_pChannel->Read(chunk, kSwitchReadBytes, std::min(left, kReplyTimeoutMs));
    if (status == ChannelStatus::kTimedOut) return TlsFailed(Platform::TlsFailure::kTimedOut);
    if (status != ChannelStatus::kData) return TlsFailed(Platform::TlsFailure::kClosed);
    fed += chunk.size();
    if (reader.Feed(chunk) != PopReplyStatus::kNeedMore) break;
  }
  if (reader.Status() != PopReplyStatus::kComplete) return TlsFailed(Platform::TlsFailure::kNotOffered);
  if (fed > reader.Text().size()) return TlsFailed(Platform::TlsFailure::kInjected);
  Platform::TlsFailure eFailure = Platform::TlsFailure::kNone;
  m_pChannel = StartTls(std::move(m_pChannel), host, Left(start, kConnectTimeoutMs), true, eFailure);
  if (!m_pChannel) return TlsFailed(eFailure);
  return {};
}
