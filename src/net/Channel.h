// A byte channel to a server: what the POP3 and SMTP dialogues run over.
// The dialogues never see a socket: they send bytes, read with a time limit
// and close. Implementations: the asynchronous socket (its waits serve the
// calling thread's event loop), the blocking socket, and an in-memory
// transcript for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class ChannelStatus {
  kData,      // bytes were appended
  kTimedOut,  // nothing arrived within the time limit
  kClosed,    // the peer closed the connection; nothing more will come
  kFailed,    // no connection, or it broke
};

class IChannel {
 public:
  virtual ~IChannel() = default;

  // Sends every byte of 'data'. False when the connection failed or the
  // peer took no bytes for longer than 'timeoutMs'. With 'bMore' the bytes
  // may wait for the next call's (a piece of a longer text), so that many
  // small calls still travel in full-sized segments.
  virtual bool Send(std::string_view data, uint32_t timeoutMs, bool bMore = false) = 0;

  // Appends what has arrived to 'into', at most 'maxBytes', waiting up to
  // 'timeoutMs' for the first byte (0: only what is already there). Bytes
  // already received are handed out before a close is reported.
  virtual ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) = 0;

  // Closes the connection; later calls fail. Safe when closed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The numeric local address of the connection ("192.0.2.1", "::1");
  // empty when the channel has none.
  virtual std::string LocalAddress() const { return {}; }
};
