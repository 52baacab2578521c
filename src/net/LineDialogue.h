// What the POP3 and SMTP dialogues share on their channel: commands out,
// bytes the server sent unasked dropped, replies read until their framer
// says they are whole, and the switch to TLS in the middle of a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/Channel.h"
#include "platform/TlsSession.h"

enum class FrameStatus {
  kNeedMore,  // the reply is not whole yet
  kComplete,  // the reply is whole (whatever it says)
  kTooLong,   // past the framer's cap, or out of memory: the dialogue is out of step
};

// Tells where a reply ends, fed as bytes arrive. The framer owns the buffer
// the bytes are read into, so a reader that keeps the reply where it
// arrived (a long message) lends it to the channel without a copy.
class IReplyFramer {
 public:
  virtual ~IReplyFramer() = default;
  // Readies the buffer for up to 'wanted' more bytes and tells how many the
  // next read may append; 0 when it takes no more (then kTooLong).
  virtual size_t MakeRoom(size_t wanted) = 0;
  virtual std::string& Buffer() = 0;
  // Looks at what the last read appended.
  virtual FrameStatus Received() = 0;
  // Once complete: the bytes of the stream the reply took, through its
  // last line end. Bytes read beyond it came after the reply.
  virtual size_t ReplyBytes() const = 0;
};

// How long a reply may take: 'nSilenceMs' without a byte, and in all
// 'nBaseMs' plus a second for every 'nBytesPerExtraSecond' that arrived (0:
// no more than nBaseMs), so a server that drips is cut and a real transfer
// never.
struct CReplyWait {
  uint32_t nSilenceMs = 0;
  uint32_t nBaseMs = 0;
  uint64_t nBytesPerExtraSecond = 0;
};

enum class ReplyRead {
  kComplete,
  kTooLong,   // the framer gave up on the reply
  kTimedOut,  // the wait ran out first
  kClosed,    // the connection closed or broke first
};

enum class UnaskedBytes {
  kNone,      // nothing (more) had arrived
  kTooMany,   // more than the limit arrived at once
  kTooLong,   // the server kept sending for longer than the limit
};

class CLineDialogue {
 public:
  bool IsOpen() const { return m_pChannel != nullptr && m_pChannel->IsOpen(); }
  IChannel* Channel() const { return m_pChannel.get(); }
  void Attach(std::unique_ptr<IChannel> pChannel) { m_pChannel = std::move(pChannel); }
  // Puts another channel in place and hands the old one back.
  std::unique_ptr<IChannel> Swap(std::unique_ptr<IChannel> pChannel);
  // Closes and lets go of the channel. Safe when there is none.
  void Close();

  bool Send(std::string_view data, uint32_t timeoutMs, bool bMore = false);

  // Reads and drops, without waiting, what is already there: it answers
  // nothing asked yet. Gives up past 'nMaxBytes' or after 'nMaxMs' of a
  // server that never stops; the caller decides what that means.
  UnaskedBytes DiscardUnasked(size_t nReadBytes, size_t nMaxBytes, uint32_t nMaxMs);

  // Reads into the framer's buffer, 'nReadBytes' at most at a time, until
  // it says the reply is whole or the wait runs out.
  ReplyRead ReadReply(IReplyFramer& framer, const CReplyWait& wait, size_t nReadBytes);
  // Bytes that arrived after the last complete reply, in the same reads.
  size_t BytesAfterReply() const { return m_nBytesAfterReply; }

  // After the server's positive answer to STARTTLS/STLS: TLS for 'host' on
  // the connection, the greeting within 'timeoutMs'. Bytes that came after
  // that answer were sent before any greeting by someone who is not the
  // server: kInjected, never data. False with 'failure' set; the channel is
  // then gone.
  bool SwitchToTls(const std::string& host, uint32_t timeoutMs, Platform::TlsFailure& failure);

 private:
  std::unique_ptr<IChannel> m_pChannel;
  size_t m_nBytesAfterReply = 0;
};
