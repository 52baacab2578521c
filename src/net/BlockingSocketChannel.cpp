#include "net/BlockingSocketChannel.h"

#include <algorithm>

namespace {

// What one read takes at most when the caller sets no limit.
constexpr size_t kReadBytes = 4096;

}  // namespace

bool CBlockingSocketChannel::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
  return m_socket.Connect(host, port, timeoutMs);
}

bool CBlockingSocketChannel::Send(std::string_view data, uint32_t timeoutMs, bool bMore) {
  if (!m_socket.IsOpen()) return false;
  if (!m_socket.SendAll(data, timeoutMs, bMore)) return false;
  // Bytes held back for a following piece would otherwise sit in the kernel
  // until its own delay runs out.
  if (!bMore && data.empty()) m_socket.Flush();
  return true;
}

ChannelStatus CBlockingSocketChannel::Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) {
  if (!m_socket.IsOpen()) return ChannelStatus::kFailed;
  switch (m_socket.WaitReadable(timeoutMs)) {
    case Platform::WaitResult::kReady:
      break;
    case Platform::WaitResult::kTimedOut:
      return ChannelStatus::kTimedOut;
    case Platform::WaitResult::kFailed:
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
  if (port <= 0 || port > 65535) return nullptr;
  auto channel = std::make_unique<CBlockingSocketChannel>();
  if (!channel->Connect(host, static_cast<uint16_t>(port), timeoutMs)) return nullptr;
  return channel;
}
