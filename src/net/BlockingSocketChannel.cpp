// CBlockingSocketChannel: small pieces gathered into large writes, reads of up to 64 KiB, each in its limit and cancellable.
#include "net/BlockingSocketChannel.h"

#include <algorithm>

#include "platform/MessageLoop.h"

namespace {

// What one read takes at most: a large text arrives in few calls.
constexpr size_t kReadBytes = 65536;

}  // namespace

bool CBlockingSocketChannel::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
  m_strPending.clear();
  return m_socket.Connect(host, port, timeoutMs);
}

bool CBlockingSocketChannel::Send(std::string_view data, uint32_t timeoutMs, bool bMore) {
  if (!m_socket.IsOpen()) return false;
  if (bMore) {
    // A piece of a longer text: gathered, so that it goes to the kernel in
    // large writes however small the pieces are. A fast peer may take a
    // long text without one wait: the thread's messages are served between
    // the large writes all the same.
    if (m_strPending.empty() && data.size() >= kSendBytes) {
      ServeMessagesNowAndThen();
      return m_socket.SendAll(data, timeoutMs, true);
    }
    m_strPending.append(data);
    if (m_strPending.size() < kSendBytes) return true;
    ServeMessagesNowAndThen();
    const bool bSent = m_socket.SendAll(m_strPending, timeoutMs, true);
    m_strPending.clear();
    return bSent;
  }
  if (!m_strPending.empty()) {
    const bool bJoin = data.size() < kSendBytes;
    if (bJoin) m_strPending.append(data);
    const bool bSent = m_socket.SendAll(m_strPending, timeoutMs, !bJoin);
    m_strPending.clear();
    if (!bSent) return false;
    if (bJoin) data = {};
  }
  if (!m_socket.SendAll(data, timeoutMs, false)) return false;
  // Bytes held back for a following piece would otherwise sit in the kernel
  // until its own delay runs out.
  if (data.empty()) m_socket.Flush();
  return true;
}

void CBlockingSocketChannel::ServeMessagesNowAndThen() {
  if (m_nWritesUnserved++ % kWritesPerServe != 0) return;
  Platform::DispatchPendingMessages();
}

ChannelStatus CBlockingSocketChannel::Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) {
  if (!m_socket.IsOpen()) return ChannelStatus::kFailed;
  // An answer can only come to what the server was sent.
  if (!m_strPending.empty() && !Send({}, timeoutMs, false)) return ChannelStatus::kFailed;
  switch (m_socket.WaitReadable(timeoutMs)) {
    case Platform::WaitResult::kReady:
      break;
    case Platform::WaitResult::kTimedOut:
      return ChannelStatus::kTimedOut;
    case Platform::WaitResult::kFailed:
    case Platform::WaitResult::kCancelled:
      return ChannelStatus::kFailed;
  }
  const size_t want = maxBytes > 0 ? std::min(maxBytes, kReadBytes) : kReadBytes;
  const size_t before = into.size();
  into.resize(before + want);
  const long n = m_socket.Receive(into.data() + before, want);
  into.resize(before + (n > 0 ? static_cast<size_t>(n) : 0));
  if (n > 0) return ChannelStatus::kData;
  return n == 0 ? ChannelStatus::kClosed : ChannelStatus::kFailed;
}

std::unique_ptr<IChannel> CBlockingSocketConnector::Connect(const std::string& host, int port,
                                                            uint32_t timeoutMs) {
  m_eLastFailure = Platform::ConnectFailure::kRefused;
  if (port <= 0 || port > 65535) return nullptr;
  auto channel = std::make_unique<CBlockingSocketChannel>();
  channel->SetCancel(m_pCancel);
  const bool bConnected = channel->Connect(host, static_cast<uint16_t>(port), timeoutMs);
  m_eLastFailure = channel->LastConnectFailure();
  if (!bConnected) return nullptr;
  return channel;
}
