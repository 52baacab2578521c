// How CPopClient gets its connection: plaintext, TLS from the first byte,
// or plaintext switched to TLS with STLS. A required TLS that cannot be had
// fails the login; it never goes on in plaintext.
#include "net/AsyncSocketChannel.h"
#include "net/TlsChannel.h"
#include "platform/Clock.h"
#include "pop3/PopClient.h"
#include "pop3/PopReplyFramer.h"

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
    m_dialogue.Attach(tls.Connect(host, nPort, kConnectTimeoutMs));
    if (m_dialogue.Channel() != nullptr) return {};
    if (tls.LastFailure() != Platform::TlsFailure::kNone) return TlsFailed(tls.LastFailure());
    return noConnection();
  }
  if (m_eSecurity == Common::ServerSecurity::kStartTls) {
    const Platform::TlsFailure eFailure = CheckTlsUsable(host);
    if (eFailure != Platform::TlsFailure::kNone) return TlsFailed(eFailure);
  }
  m_dialogue.Attach(connector.Connect(host, nPort, kConnectTimeoutMs));
  if (m_dialogue.Channel() != nullptr) return {};
  return noConnection();
}

PopLoginOutcome CPopClient::SwitchToTls(const std::string& host, uint32_t start) {
  DiscardUnasked();
  if (!m_dialogue.Send("stls\r\n", kReplyTimeoutMs)) return TlsFailed(Platform::TlsFailure::kClosed);
  // The reply in small reads, each within the silence and the connection's
  // time: what comes after its line end in them is seen, and the switch
  // refuses it (someone who is not speaking TLS put it there).
  CPopReplyReader reader(PopReplyKind::kSingleLine);
  CPopReplyFramer framer(reader);
  switch (m_dialogue.ReadReply(framer, {kReplyTimeoutMs, Left(start, kConnectTimeoutMs), 0}, kSwitchReadBytes)) {
    case ReplyRead::kTimedOut:
      return TlsFailed(Platform::TlsFailure::kTimedOut);
    case ReplyRead::kClosed:
      return TlsFailed(Platform::TlsFailure::kClosed);
    case ReplyRead::kTooLong:
    case ReplyRead::kComplete:
      break;
  }
  if (reader.Status() != PopReplyStatus::kComplete) return TlsFailed(Platform::TlsFailure::kNotOffered);
  Platform::TlsFailure eFailure = Platform::TlsFailure::kNone;
  if (!m_dialogue.SwitchToTls(host, Left(start, kConnectTimeoutMs), eFailure)) return TlsFailed(eFailure);
  return {};
}
