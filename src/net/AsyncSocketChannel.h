// A channel over the platform's asynchronous socket. Its waits serve the
// calling thread's event loop: they dispatch everything pending in the
// thread's message context (the socket's own notifications, the host's
// windows, the progress window) and otherwise sleep there until something
// arrives or the time-out is reached, so the host stays responsive and an
// idle wait does not wake up (with a test clock, in slices of 50 ms). Time-outs
// are measured on the tick counter (Platform::GetTickCount32), so tests can
// run them on a clock of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/Channel.h"
#include "net/ChannelConnector.h"
#include "platform/WaitCancel.h"

class CAsyncSocketChannel final : public IChannel {
 public:
  CAsyncSocketChannel();
  ~CAsyncSocketChannel() override;
  CAsyncSocketChannel(const CAsyncSocketChannel&) = delete;
  CAsyncSocketChannel& operator=(const CAsyncSocketChannel&) = delete;

  // Connects to 'host' on 'port' (dropping any earlier connection) and
  // waits up to 'timeoutMs' for it. False on time-out, and at once when the
  // failure is known at once (no such name, refused, unreachable).
  bool Open(const std::string& host, int port, uint32_t timeoutMs);

  // The socket waits briefly by itself while its buffer is full; 'bMore'
  // is not needed for the one-line commands sent here.
  bool Send(std::string_view data, uint32_t timeoutMs, bool bMore = false) override;
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override;
  void Close() override;
  bool IsOpen() const override { return m_bOpen; }

  // Ends Open and Read at once (as failed) when 'pCancel' is requested
  // during their wait. Not owned; null: waits end only by themselves.
  void SetCancel(const CWaitCancel* pCancel) { m_pCancel = pCancel; }

  // The address connected to (or tried last), for messages.
  std::string PeerAddressText() const;
  // The system's error code of the last failure.
  int LastError() const;

  // A read notification takes at most one chunk, into the string of the
  // Read that waits for it, or into the staging area, which holds what has
  // arrived until a Read hands it out (and takes what follows while staged
  // bytes come first, or the Read has no more room). Large chunks keep
  // the system calls and the loop's wake-ups few on a large reply.
  static constexpr size_t kChunkBytes = 65536;
  static constexpr size_t kStagingBytes = 4 * kChunkBytes;

 private:
  class CSocket;

  // The socket's notifications.
  void OnReceive();
  void OnConnect(int nErrorCode);
  void OnClose();

  bool Cancelled() const { return m_pCancel != nullptr && m_pCancel->Requested(); }
  size_t StagedBytes() const { return m_strStaged.size() - m_nStagedFrom; }
  // Hands out as many staged bytes as the waiting Read takes.
  void TakeStaged(std::string& into);
  // Receives one chunk straight into the waiting Read's string; false when
  // its room could not be made.
  bool ReceiveDirectly();
  // Reads on after a held read notification.
  void ResumeReceiving();

  std::unique_ptr<CSocket> m_pSocket;
  const CWaitCancel* m_pCancel = nullptr;
  bool m_bOpen = false;
  bool m_bConnected = false;
  bool m_bConnectFailed = false;
  // The server closed the connection (after everything it sent was read).
  bool m_bPeerClosed = false;
  // A read notification found no room in the staging area and left the
  // bytes in the socket; Read reads on once it has handed out staged bytes.
  bool m_bReceiveHeld = false;
  // Bytes that have arrived: m_strStaged from m_nStagedFrom on.
  std::string m_strStaged;
  size_t m_nStagedFrom = 0;
  // The string of the Read that waits (null: none), and how many more
  // bytes it takes.
  std::string* m_pReadInto = nullptr;
  size_t m_nReadRoom = 0;
};

// Opens CAsyncSocketChannel connections.
class CAsyncSocketConnector final : public IChannelConnector {
 public:
  // The channels it opens end their waits when 'pCancel' is requested (see
  // CAsyncSocketChannel::SetCancel); the connection wait included.
  explicit CAsyncSocketConnector(const CWaitCancel* pCancel = nullptr) : m_pCancel(pCancel) {}
  std::unique_ptr<IChannel> Connect(const std::string& host, int port, uint32_t timeoutMs) override;

 private:
  const CWaitCancel* m_pCancel;
};
