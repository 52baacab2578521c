// Framing of POP3 replies, fed with bytes as they arrive. A single-line
// reply ends with its first CR LF; a multi-line one with the terminating
// line "." (CR LF "." CR LF, the status line's own CR LF counting), or with
// its status line already when that is negative, because a server answers a
// multi-line command it refuses with one line.
//
// Every reply has a cap, so that a server that never ends a line or a reply
// cannot grow the client without bound: a single line (a single-line reply,
// or the status line of a multi-line one) at most kMaxLineBytes; the
// headers from TOP at most kMaxHeaderBytes; a message (kMessage) at most
// twice the size its status line announces ("+OK 1234 octets") plus
// kMaxLineBytes, and never more than MaxMessageBytes(). Past the cap, or
// when memory runs out, the reply ends as kTooLong: the dialogue is out of
// step and the connection must close.
//
// The framer knows bytes, not characters: both terminators begin with CR,
// which is never part of a double-byte character in any charset mail uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pop3/DotUnstuffing.h"

enum class PopReplyStatus {
  kNeedMore,  // the reply is not complete yet
  kComplete,  // a complete reply whose status line begins with "+OK"
  kNegative,  // a complete status line that does not begin with "+OK"
  kTooLong,   // the reply passed its cap (or memory ran out) before its end
};

enum class PopReplyKind {
  kSingleLine,
  kMultiLine,  // capped at kMaxHeaderBytes (TOP)
  kMessage,    // a multi-line reply capped by the size it announces (RETR)
};

class CPopReplyReader {
 public:
  explicit CPopReplyReader(PopReplyKind eKind);

  static constexpr size_t kMaxLineBytes = 64 * 1024;
  static constexpr size_t kMaxHeaderBytes = 16 * 1024 * 1024;
  // The largest message taken: 2 GiB less one byte (the longest text a
  // 32-bit length holds, as the parser takes it), or the smaller positive
  // number of bytes that the environment variable TARVEX_MAX_MESSAGE_BYTES
  // gives (for tests, and for hosts that want a tighter bound).
  static constexpr size_t kDefaultMaxMessageBytes = 0x7FFFFFFF;
  static size_t MaxMessageBytes();
  // The cap in force: before the status line of a kMessage reply is
  // complete, MaxMessageBytes().
  size_t Cap() const { return m_nCap; }

  // Takes the next bytes of the server's stream. Once the reply is
  // complete (or negative) further bytes do not belong to it and are ignored,
  // as are the bytes after its end within 'bytes'.
  PopReplyStatus Feed(std::string_view bytes);
  PopReplyStatus Status() const { return m_eStatus; }

  // Receiving straight into the reply, without a copy in between: MakeRoom
  // readies the reply's buffer for up to 'wanted' more bytes (never past
  // the cap and one byte beyond) and tells how many Buffer() may take
  // without growing; 0 when the reply is not taking bytes (no longer
  // incomplete, or memory ran out: then kTooLong). After appending to
  // Buffer(), Received() looks at the new bytes as Feed would.
  size_t MakeRoom(size_t wanted);
  std::string& Buffer() { return m_strText; }
  PopReplyStatus Received();

  // The reply as received: once complete, exactly through its last CR LF
  // (a negative reply: its status line); before that, everything fed. A
  // message (kMessage) has its dot-stuffing undone in place as its bytes
  // arrive: complete, it is the status line, the message as it was before
  // stuffing and the terminating line; before that only its size counts
  // (the bytes behind the unstuffed ones are stale until TakeText).
  const std::string& Text() const { return m_strText; }
  std::string TakeText();
  // The bytes of the reply as they came over the wire, stuffed dots
  // counted (Text() less the terminator's followers).
  size_t WireBytes() const { return m_strText.size() + m_nRemoved; }

  // The status line's length with its CR LF once it is complete (0
  // before), and the message size it announces ("+OK 1234 octets"; -1
  // when it names none, or before it is complete). Read once, where the
  // framer found the line.
  size_t StatusLineBytes() const { return m_nStatusLineBytes; }
  int64_t AnnouncedOctets() const { return m_nAnnounced; }

  // A message's bytes unstuffed since the last call (empty when there are
  // none new), in the reply's own buffer: valid until the next bytes come.
  // The terminating line is never part of them.
  std::string_view TakeMessageBytes();

 private:
  // Finds a terminator in the growing reply, looking at each byte about
  // once: after a miss only the last few bytes, where a match could still be
  // completed by the next bytes, are searched again.
  class CTerminatorScan {
   public:
    explicit CTerminatorScan(std::string_view terminator);
    // The offset of the first terminator, or npos.
    size_t Find(std::string_view text);
    // No terminator starts before this offset.
    size_t Searched() const { return m_nPos; }

   private:
    std::string_view m_terminator;
    // The terminator's byte searched for first: its dot, else its last.
    size_t m_nAnchor;
    size_t m_nPos = 0;
  };

  PopReplyStatus Stop();
  // Reads the complete status line ending at 'lineEnd' once: its length,
  // the size it announces, and, while more of a message is to come
  // ('bMore'), the cap and the room it gives.
  void TakeStatusLine(size_t lineEnd, bool bMore);
  void CapFromStatusLine(size_t lineEnd, uint64_t stated);
  // Unstuffs the message's received bytes up to 'end' (bytes that cannot
  // begin the terminator) into place behind the ones before.
  void UnstuffUpTo(size_t end);
  // Closes the gap between the unstuffed bytes and the rest.
  void Compact();

  PopReplyKind m_eKind;
  size_t m_nCap;
  PopReplyStatus m_eStatus = PopReplyStatus::kNeedMore;
  std::string m_strText;
  CTerminatorScan m_end;
  CTerminatorScan m_firstLine;
  bool m_bFirstLineSeen = false;
  size_t m_nStatusLineBytes = 0;
  int64_t m_nAnnounced = -1;
  // A message: the received bytes before m_nRead are unstuffed into those
  // before m_nWritten; those up to m_nHandedUp were taken already.
  CDotUnstuffing m_unstuffing;
  size_t m_nRead = 0;
  size_t m_nWritten = 0;
  size_t m_nHandedUp = 0;
  size_t m_nRemoved = 0;  // stuffed dots taken out of m_strText
};

// The message size a status line announces ("+OK 1234 octets"), or -1 when
// it names none.
int64_t AnnouncedOctets(std::string_view statusLine);

bool IsPositiveReply(std::string_view reply);
// Removes, in place, the extra "." in front of each message line that
// begins with "." in a multi-line reply (status line and terminating line
// untouched).
void UndoDotStuffing(std::string& reply);
