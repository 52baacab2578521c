// An asynchronous TCP socket whose events arrive as notifications on the
// thread that uses it: the connect completion, data to read and the peer's
// close are dispatched with the thread's other messages (MessageLoop.h), so
// they run while that thread dispatches its pending messages, together with
// the host's own windows and the progress window.
//
// Read notifications follow the rule hosts of asynchronous sockets expect:
// after a read notification no further one comes until Receive is called
// again. A handler that leaves the bytes in the socket (because it has no
// room for them) therefore stops the notifications until it reads again.
#pragma once

#include <memory>
#include <string>

#include "platform/MessageLoop.h"

namespace Platform {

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

  // Whether a socket is open (from Create or Connect until Close).
  bool IsOpen() const;
  // The system's error code of the last failure.
  int GetLastError() const;
  // The address connected to (or tried last), for messages.
  std::string PeerAddressText() const;

 protected:
  virtual void OnReceive(int nErrorCode);
  virtual void OnConnect(int nErrorCode);
  virtual void OnClose(int nErrorCode);

 private:
  // The system's socket and its notifications.
  class CImpl;
  std::unique_ptr<CImpl> m_pImpl;
};

}  // namespace Platform
