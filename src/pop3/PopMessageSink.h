// What a retrieved message is handed to as it arrives, and the consumer
// that keeps it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Retrieve hands a RETR reply over in this order: the status line once it
// is complete (positive replies only), the message bytes with the
// dot-stuffing undone in pieces as they arrive (cut anywhere), then the end,
// always, once. A reader of the pieces never needs the reply whole.
class IPopMessageSink {
 public:
  virtual ~IPopMessageSink() = default;
  // The status line without its CR LF and the size it announces (-1:
  // none).
  virtual void Begin(std::string_view statusLine, int64_t nAnnounced) = 0;
  // The next message bytes; valid during the call only.
  virtual void Data(std::string_view bytes) = 0;
  // bComplete: the terminating line came, and 'reply' is the whole reply
  // in the buffer the pieces lay in: status line, message, terminating
  // line. A consumer that wants the message held once takes it from there.
  virtual void End(bool bComplete, std::string& reply) = 0;
};

// The reply kept as it was received (the pieces are not looked at: they lie
// in the buffer this takes at the end), with the length of its status line.
class CPopBufferedMessage final : public IPopMessageSink {
 public:
  void Begin(std::string_view statusLine, int64_t) override { m_nStatusLineBytes = statusLine.size() + 2; }
  void Data(std::string_view) override {}
  void End(bool bComplete, std::string& reply) override {
    if (bComplete) m_strReply = std::move(reply);
  }

  std::string m_strReply;  // empty unless the reply came whole
  size_t m_nStatusLineBytes = 0;
};
