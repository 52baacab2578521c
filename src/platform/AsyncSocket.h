// An asynchronous TCP socket whose events arrive as notifications on the
// thread that uses it: the connect completion, data to read and the peer's
// close are GLib sources on the thread's message context (the thread-default
// GLib main context), so they run while that thread dispatches its pending
// messages, together with the host's own windows (GTK, and Qt, whose Linux
// event dispatcher is GLib's) and the progress window.
//
// Read notifications follow the rule hosts of asynchronous sockets expect:
// after a read notification no further one comes until Receive is called
// again. A handler that leaves the bytes in the socket (because it has no
// room for them) therefore stops the notifications until it reads again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/HostAddress.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace Platform {

// The calling thread's message context: the thread-default GLib main
// context, or one of the thread's own when that one is run by another
// thread.
GMainContext* MessageContext();

// Takes every message pending in the thread's message context and
// dispatches it, until nothing is pending. True when anything was
// dispatched.
bool DispatchPendingMessages();

// Blocks until a message arrives or 'maxMs' milliseconds pass, and
// dispatches what arrived. Never blocks longer than 'maxMs'.
void WaitForMessages(uint32_t maxMs);

inline constexpr int kInvalidSocket = -1;

class CAsyncSocket {
 public:
  CAsyncSocket();
  virtual ~CAsyncSocket();  // closes the socket if one is open
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  // Makes a non-blocking stream socket. True on success.
  bool Create();
  // Starts connecting to 'host' (a name or an IPv4/IPv6 literal) on
  // 'port'. The resolved addresses are tried in order; OnConnect reports
  // the outcome (error 0 when connected, else the last address's error).
  // False when it fails at once: the name cannot be resolved, or every
  // address failed immediately; GetLastError tells why and no
  // notification follows.
  bool Connect(const std::string& host, int port);
  // Sends all of 'data' (waiting briefly while the socket's buffer is
  // full). The number of bytes sent, or -1.
  int Send(const void* data, int length);
  // Reads what is there, up to 'length' bytes: the count, 0 when the peer
  // has closed, -1 on an error or when nothing is there. Re-enables the
  // read notification.
  int Receive(void* buffer, int length);
  // Closes the socket; no notification comes after this.
  void Close();

  int GetLastError() const { return m_nLastError; }
  // The address connected to (or tried last), for messages.
  std::string PeerAddressText() const;

  // The socket descriptor, kInvalidSocket while there is none.
  int m_hSocket = kInvalidSocket;

 protected:
  virtual void OnReceive(int nErrorCode);
  virtual void OnConnect(int nErrorCode);
  virtual void OnClose(int nErrorCode);

 private:
  struct CSocketSource;

  bool OpenSocketFor(int family);
  // Connects to the next address; false when none is left (m_nLastError
  // holds the error of the last one).
  bool TryNextAddress();
  // A new source of this socket for the message context, not yet attached.
  GSource* NewSource(bool bConnect, const char* name);
  void WatchConnect();
  void WatchRead();
  void ArmRead(bool bArm);
  void DropSources();
  // GLib's dispatch entry for both sources (its gboolean and GSourceFunc
  // spelled out).
  static int SourceDispatch(GSource* source, int (*callback)(void*), void* data);
  int HandleConnectEvent(GSource* source);
  int HandleReadEvent(GSource* source);

  std::vector<ResolvedAddress> m_addresses;
  size_t m_nNextAddress = 0;
  int m_nFamily = 0;
  bool m_bConnectIssued = false;
  bool m_bReadArmed = false;
  bool m_bPeerClosed = false;
  // The last Receive filled its buffer: more bytes are likely waiting.
  bool m_bLastReadFilled = false;
  int m_nLastError = 0;
  GMainContext* m_pContext = nullptr;
  GSource* m_pConnectSource = nullptr;
  GSource* m_pReadSource = nullptr;
  void* m_pReadTag = nullptr;
  std::string m_strPeer;
};

}  // namespace Platform
