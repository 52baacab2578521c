// Framing of POP3 replies, fed with bytes as they arrive. A single-line
// reply ends with its first CR LF; a multi-line one with the terminating
// line "." (CR LF "." CR LF, the status line's own CR LF counting), or with
// its status line already when that is negative, because a server answers a
// multi-line command it refuses with one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class PopReplyStatus {
  kNeedMore,  // the reply is not complete yet
  kComplete,  // a complete reply whose status line begins with "+OK"
  kNegative,  // a complete status line that does not begin with "+OK"
};

enum class PopReplyKind { kSingleLine, kMultiLine };

class CPopReplyReader {
 public:
  explicit CPopReplyReader(PopReplyKind eKind);

  // Takes the next bytes of the server's stream. Once the reply is
  // complete (or negative) further bytes do not belong to it and are ignored,
  // as are the bytes after its end within 'bytes'.
  PopReplyStatus Feed(std::string_view bytes);
  PopReplyStatus Status() const { return m_eStatus; }

  // The reply as received: once complete, exactly through its last CR LF
  // (a negative reply: its status line); before that, everything fed.
  const std::string& Text() const { return m_strText; }
  std::string TakeText() { return std::move(m_strText); }

 private:
  // Finds a terminator in the growing reply, looking at each byte about
  // once: after a miss only the last few bytes, where a match could still be
  // completed by the next bytes, are searched again.
  class CTerminatorScan {
   public:
    explicit CTerminatorScan(std::string_view terminator) : m_terminator(terminator) {}
    // The offset of the first terminator that starts a character, or npos.
    size_t Find(std::string_view text);

   private:
    std::string_view m_terminator;
    size_t m_nPos = 0;
  };

  PopReplyKind m_eKind;
  PopReplyStatus m_eStatus = PopReplyStatus::kNeedMore;
  std::string m_strText;
  CTerminatorScan m_end;
  CTerminatorScan m_firstLine;
  bool m_bFirstLineSeen = false;
};

bool IsPositiveReply(std::string_view reply);
// Removes, in place, the extra "." in front of each message line that
// begins with "." in a multi-line reply (status line and terminating line
// untouched).
void UndoDotStuffing(std::string& reply);
