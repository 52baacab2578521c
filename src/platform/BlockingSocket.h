// A TCP connection used in the blocking style: every call returns when its
// work is done, the peer has failed, its time limit has passed or its wait
// was cancelled. While a call waits it serves the calling thread's messages
// (MessageLoop.h), so the host's windows stay alive; a handler run meanwhile
// may cancel the wait (SetCancel), never close the socket under it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HostAddress.h"
#include "platform/WaitCancel.h"

namespace Platform {

enum class WaitResult {
  kReady,     // the socket is readable (or writable)
  kTimedOut,  // nothing happened within the time limit
  kFailed,    // no socket, or the wait itself failed
  kCancelled, // the cancel was requested before or during the wait
};

// Why the last Connect failed.
enum class ConnectFailure {
  kNone,
  kNameNotFound,  // the name did not resolve
  kRefused,       // an address refused (or could not be reached at once)
  kTimedOut,      // no address answered within the time limit
  kCancelled,     // the cancel ended the wait
};

class CBlockingSocket {
 public:
  CBlockingSocket() = default;
  ~CBlockingSocket();
  CBlockingSocket(const CBlockingSocket&) = delete;
  CBlockingSocket& operator=(const CBlockingSocket&) = delete;

  bool IsOpen() const { return m_nHandle != kNoHandle; }
  // The local address of the connection, numeric ("192.0.2.1",
  // "2001:db8::1"); empty when closed or unknown.
  std::string LocalAddress() const;

  // Resolves the host (a name, a dotted IPv4 or an IPv6 literal) and tries
  // its addresses in the resolver's order until one accepts the connection.
  // Each attempt may take up to 'timeoutMs'. A socket still open is closed
  // first. False when the name does not resolve or no address connects.
  bool Connect(const std::string& host, uint16_t port, uint32_t timeoutMs);
  // Why the last Connect failed (kNone after one that succeeded). With
  // several addresses, a time-out counts over a refusal.
  ConnectFailure LastConnectFailure() const { return m_eConnectFailure; }

  // Every later wait ends (as kCancelled, its call failing) once 'pCancel'
  // is requested; a call that would wait fails at once then. Not owned;
  // null: waits end only by themselves.
  void SetCancel(const CWaitCancel* pCancel) { m_pCancel = pCancel; }

  WaitResult WaitReadable(uint32_t timeoutMs);
  WaitResult WaitWritable(uint32_t timeoutMs);

  // Sends every byte. Waits for room in the send buffer as needed, at most
  // 'timeoutMs' each time the peer stops taking bytes. False on an error, a
  // closed peer or a stall longer than the limit. With 'bMore' the bytes
  // may wait in the kernel for the next call's (a piece of a longer text),
  // so that many small calls still travel in full-sized segments.
  bool SendAll(std::string_view data, uint32_t timeoutMs, bool bMore = false);

  // Sends at once whatever earlier calls with 'bMore' left waiting.
  void Flush();

  // Receives what is there (at most 'size' bytes) without waiting for more.
  // Returns the byte count, 0 when the peer has closed the connection, -1 on
  // an error or when nothing is there yet.
  long Receive(char* buffer, size_t size);

  // Shuts both directions down and closes the socket. Safe when closed.
  void Close();

 private:
  // The value of m_nHandle while no socket is open: -1 is both the invalid
  // descriptor and, as an integer, the invalid Win32 socket handle.
  static constexpr std::intptr_t kNoHandle = -1;

  bool ConnectTo(const ResolvedAddress& address, uint32_t timeoutMs);
  WaitResult Wait(bool bWritable, uint32_t timeoutMs);
  bool Cancelled() const { return m_pCancel != nullptr && m_pCancel->Requested(); }

  // The system's handle of the socket (a descriptor here), wide enough for
  // any system's.
  std::intptr_t m_nHandle = kNoHandle;
  const CWaitCancel* m_pCancel = nullptr;
  ConnectFailure m_eConnectFailure = ConnectFailure::kNone;
};

// The port of a service in the services database ("smtp", "tcp"), in host
// byte order; 'fallback' when the database has no such entry.
uint16_t LookUpServicePort(const char* service, const char* protocol, uint16_t fallback);

}  // namespace Platform
