// The client side of a TLS connection as a byte pump: the caller moves the
// encrypted bytes between the session and its connection, so the same
// session serves a blocking socket, an asynchronous one whose waits run the
// thread's event loop, or anything else that carries bytes. The session
// never waits and never touches a socket.
//
// The peer's certificate chain is verified against the system's trusted
// authorities (plus the file named by TARVEX_CA_FILE, for private servers)
// and must name the host the session was made for; the server name is sent
// with the greeting. TLS 1.2 is the oldest version spoken. There is no way
// to turn the verification off.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// Why a TLS connection could not be had or broke.
enum class TlsFailure {
  kNone,
  kUnavailable,      // this system's build has no TLS
  kCaFile,           // the file TARVEX_CA_FILE names cannot be read
  kUntrusted,        // the chain ends in no trusted authority
  kHostName,         // the certificate names another host
  kExpired,          // the certificate has expired (or is not valid yet)
  kHandshake,        // the greeting failed: no common version or cipher, garbage
  kTimedOut,         // the peer fell silent during the greeting
  kClosed,           // the peer closed the connection during the greeting
  kNotOffered,       // the server does not offer to switch to TLS
  kInjected,         // bytes came between the switch's reply and the greeting
  kBroken,           // a record that does not decrypt after the greeting
};

enum class TlsStep {
  kDone,      // the greeting is complete, or plaintext was handed out
  kWantRead,  // more bytes from the peer are needed
  kClosed,    // the peer ended the TLS session (close_notify)
  kFailed,    // see Failure()
};

class ITlsSession {
 public:
  virtual ~ITlsSession() = default;

  // Advances the greeting; afterwards TakeOutgoing has what to send.
  virtual TlsStep Handshake() = 0;
  // The encrypted bytes from the peer that wait to be decrypted. The
  // caller's connection appends what arrives straight to it (the session's
  // reading end takes them from there), so the bytes are not copied once
  // more on their way in; the session drops what it has consumed.
  virtual std::string& IncomingBuffer() = 0;
  // Appends the bytes waiting to go to the peer and forgets them.
  virtual void TakeOutgoing(std::string& bytes) = 0;
  // Appends decrypted bytes, at most 'maxBytes' (0: all there are):
  // kDone when some were appended, kWantRead when none are there yet.
  virtual TlsStep ReadPlain(std::string& into, size_t maxBytes) = 0;
  // Encrypts 'data'; its records then wait in TakeOutgoing.
  virtual bool WritePlain(std::string_view data) = 0;
  // Queues the close_notify alert.
  virtual void Shutdown() = 0;

  virtual TlsFailure Failure() const = 0;
};

// A session for a connection to 'host' (a name or an IP literal, which is
// then checked against the certificate's addresses instead). Null, with
// 'failure' set, when no session can be made here.
std::unique_ptr<ITlsSession> CreateTlsClientSession(const std::string& host, TlsFailure& failure);

}  // namespace Platform
