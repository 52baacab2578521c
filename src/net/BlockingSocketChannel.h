// The channel over a blocking socket: every wait is bounded by the caller's
// time limit and serves the calling thread's messages meanwhile (so does a
// long send that never has to wait, between its writes); a cancel ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/Channel.h"
#include "net/ChannelConnector.h"
#include "platform/BlockingSocket.h"

class CBlockingSocketChannel final : public IChannel {
 public:
  CBlockingSocketChannel() = default;
  CBlockingSocketChannel(const CBlockingSocketChannel&) = delete;
  CBlockingSocketChannel& operator=(const CBlockingSocketChannel&) = delete;

  // Resolves the host (a name, a dotted IPv4 or an IPv6 literal) and
  // connects to the first of its addresses that accepts, each attempt
  // bounded by 'timeoutMs'. An open connection is closed first.
  bool Connect(const std::string& host, uint16_t port, uint32_t timeoutMs);
  // Why the last Connect failed.
  Platform::ConnectFailure LastConnectFailure() const { return m_socket.LastConnectFailure(); }
  // Ends every wait, and fails every later call, once 'pCancel' is
  // requested. Not owned; null: waits end only by themselves.
  void SetCancel(const CWaitCancel* pCancel) { m_socket.SetCancel(pCancel); }

  // With 'bMore' the bytes are gathered and written kSendBytes at a time.
  // Without it, bytes that earlier calls left waiting go out now, even when
  // 'data' is empty. A read sends what is waiting first.
  bool Send(std::string_view data, uint32_t timeoutMs, bool bMore = false) override;
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override;
  void Close() override {
    m_socket.Close();
    m_strPending.clear();
  }
  bool IsOpen() const override { return m_socket.IsOpen(); }
  std::string LocalAddress() const override { return m_socket.LocalAddress(); }

  static constexpr size_t kSendBytes = 65536;

 private:
  Platform::CBlockingSocket m_socket;
  // Pieces sent with 'bMore' that have not gone to the kernel yet.
  std::string m_strPending;
  // Large writes since the thread's messages were last served.
  unsigned m_nWritesUnserved = 0;

  // Serves the thread's messages once every kWritesPerServe large writes
  // (a megabyte): often enough for a host's timer, rare enough to cost
  // nothing on a fast link. A write that has to wait serves them anyway.
  void ServeMessagesNowAndThen();
  static constexpr unsigned kWritesPerServe = 16;
};

// Opens CBlockingSocketChannel connections; each address tried may take up
// to the time limit. Ports outside 1..65535 fail.
class CBlockingSocketConnector final : public IChannelConnector {
 public:
  // The channels it opens end their waits when 'pCancel' is requested (the
  // connection wait included).
  explicit CBlockingSocketConnector(const CWaitCancel* pCancel = nullptr) : m_pCancel(pCancel) {}
  std::unique_ptr<IChannel> Connect(const std::string& host, int port, uint32_t timeoutMs) override;
  // Why the last Connect failed (kNone after one that succeeded).
  Platform::ConnectFailure LastFailure() const { return m_eLastFailure; }

 private:
  const CWaitCancel* m_pCancel;
  Platform::ConnectFailure m_eLastFailure = Platform::ConnectFailure::kNone;
};
