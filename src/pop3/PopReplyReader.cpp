// POP3 reply framing over bytes as they arrive.
#include "pop3/PopReplyReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/AsciiText.h"
#include "platform/LargeBlocks.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMultiLineEnd = "\r\n.\r\n";
// The most reserved ahead for an announced message. A reservation is
// address space: its pages are taken only as the bytes arrive, so a lie
// costs no memory, while a true size is received without the copies of a
// doubling buffer (whose old and new blocks would be held at once).
constexpr uint64_t kMaxReserveBytes = uint64_t{1} << 30;
// What is reserved when the larger reservation cannot be had (a 32-bit
// process's fragmented address space); past it the buffer grows.
constexpr uint64_t kFallbackReserveBytes = 64 * 1024 * 1024;

// What a status line says of the message's size: the digits after "+OK"
// (which cap the reply even without their unit) and, only when they are
// followed by the word "octets", the size announced.
struct StatusLineSize {
  bool bDigits = false;
  uint64_t nStated = 0;     // stops growing past 2^40: no message is that large
  int64_t nAnnounced = -1;  // -1: none announced
};

StatusLineSize ReadStatusLineSize(std::string_view line) {
  StatusLineSize size;
  if (!line.starts_with("+OK")) return size;
  size_t at = 3;
  while (at < line.size() && line[at] == ' ') ++at;
  const size_t digits = at;
  bool bOverflow = false;
  int64_t announced = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    const unsigned digit = static_cast<unsigned>(line[at] - '0');
    if (size.nStated < (uint64_t{1} << 40)) size.nStated = size.nStated * 10 + digit;
    // Past a size no message has, nothing is announced.
    if (announced > (INT64_MAX - 9) / 10) bOverflow = true;
    if (!bOverflow) announced = announced * 10 + digit;
  }
  size.bDigits = at != digits;
  if (!size.bDigits || bOverflow || digits == 3 || at >= line.size() || line[at] != ' ') return size;
  if (Common::EqualsIgnoringAsciiCase(line.substr(at + 1, 6), "octets")) size.nAnnounced = announced;
  return size;
}

}  // namespace

CPopReplyReader::CTerminatorScan::CTerminatorScan(std::string_view terminator)
    : m_terminator(terminator), m_nAnchor(std::min(terminator.find('.'), terminator.size() - 1)) {}

size_t CPopReplyReader::CTerminatorScan::Find(std::string_view text) {
  const size_t need = m_terminator.size();
  const char anchor = m_terminator[m_nAnchor];
  while (m_nPos + need <= text.size()) {
    // Candidates are found by their rarest byte (the dot of the end-of-data
    // line, which base64 never has and text seldom): one pass over the
    // bytes at memory speed instead of a comparison at every line end.
    const size_t hit = text.find(anchor, m_nPos + m_nAnchor);
    if (hit == std::string_view::npos || hit - m_nAnchor + need > text.size()) break;
    const size_t at = hit - m_nAnchor;
    if (text.compare(at, need, m_terminator) == 0) return at;
    m_nPos = at + 1;
  }
  if (text.size() + 1 > need) m_nPos = std::max(m_nPos, text.size() + 1 - need);
  return std::string_view::npos;
}

size_t CPopReplyReader::MaxMessageBytes() {
  size_t limit = kDefaultMaxMessageBytes;
  if (const char* text = std::getenv("TARVEX_MAX_MESSAGE_BYTES")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Only ever lowered: a larger or unreadable value keeps the default.
    if (end != text && *end == '\0' && text[0] != '-' && value > 0 && value < limit) limit = static_cast<size_t>(value);
  }
  return limit;
}

CPopReplyReader::CPopReplyReader(PopReplyKind eKind)
    : m_eKind(eKind),
      m_nCap(eKind == PopReplyKind::kSingleLine  ? kMaxLineBytes
             : eKind == PopReplyKind::kMultiLine ? kMaxHeaderBytes
                                                 : MaxMessageBytes()),
      m_end(eKind == PopReplyKind::kSingleLine ? kLineEnd : kMultiLineEnd),
      m_firstLine(kLineEnd),
      m_bFirstLineSeen(eKind == PopReplyKind::kSingleLine) {}

PopReplyStatus CPopReplyReader::Stop() {
  m_eStatus = PopReplyStatus::kTooLong;
  Compact();
  // What arrived is not a reply; only its start is kept, for a message.
  if (m_strText.size() > kMaxLineBytes) m_strText.resize(kMaxLineBytes);
  m_strText.shrink_to_fit();
  // Nothing more of it is handed up: it is not a message.
  m_nRead = m_nWritten = m_nHandedUp = m_strText.size();
  return m_eStatus;
}

void CPopReplyReader::TakeStatusLine(size_t lineEnd, bool bMore) {
  m_nStatusLineBytes = lineEnd + kLineEnd.size();
  m_nRead = m_nWritten = m_nHandedUp = m_nStatusLineBytes;
  const StatusLineSize size = ReadStatusLineSize(std::string_view(m_strText).substr(0, lineEnd));
  m_nAnnounced = size.nAnnounced;
  if (bMore && m_eKind == PopReplyKind::kMessage && size.bDigits) CapFromStatusLine(lineEnd, size.nStated);
}

void CPopReplyReader::CapFromStatusLine(size_t lineEnd, uint64_t announced) {
  const uint64_t cap = lineEnd + kLineEnd.size() + 2 * announced + kMaxLineBytes;
  if (cap < m_nCap) m_nCap = static_cast<size_t>(cap);
  // Room for the announced message and its dot-stuffing at once, so that a
  // large reply is not copied as its buffer doubles; never past the cap,
  // and never more than kMaxReserveBytes on the word of the server alone (a
  // lie must not make the client take gigabytes before any byte came).
  const uint64_t expected = lineEnd + kLineEnd.size() + announced + announced / 16 + kMaxLineBytes;
  const uint64_t wanted = std::min<uint64_t>({expected, m_nCap + 1, kMaxReserveBytes});
  try {
    m_strText.reserve(static_cast<size_t>(wanted));
    Platform::AdviseLargeBlock(m_strText.data(), m_strText.capacity());
  } catch (const std::bad_alloc&) {
    try {
      m_strText.reserve(static_cast<size_t>(std::min(wanted, kFallbackReserveBytes)));
    } catch (const std::bad_alloc&) {
      // Then the buffer grows as the bytes come.
    }
  }
}

PopReplyStatus CPopReplyReader::Feed(std::string_view bytes) {
  if (m_eStatus != PopReplyStatus::kNeedMore) return m_eStatus;
  // Only the bytes up to the cap (and one past it, to tell) are kept; a
  // terminator within them still ends the reply.
  const size_t room = m_nCap + 1 - std::min(m_strText.size(), m_nCap + 1);
  try {
    m_strText.append(bytes.substr(0, room));
  } catch (const std::bad_alloc&) {
    return Stop();
  }
  return Received();
}

size_t CPopReplyReader::MakeRoom(size_t wanted) {
  if (m_eStatus != PopReplyStatus::kNeedMore) return 0;
  const size_t size = m_strText.size();
  const size_t capRoom = m_nCap + 1 - std::min(size, m_nCap + 1);
  const size_t room = std::min(wanted, capRoom);
  // A reply reserved from its announced size has its room already; any
  // other doubles (by a read's worth at least), never past its cap.
  constexpr size_t kMinRoom = 64 * 1024;
  if (m_strText.capacity() - size < std::min(room, kMinRoom)) {
    try {
      m_strText.reserve(size + std::min(capRoom, std::max(kMinRoom, size)));
    } catch (const std::bad_alloc&) {
      Stop();
      return 0;
    }
  }
  return std::min(room, m_strText.capacity() - size);
}

void CPopReplyReader::UnstuffUpTo(size_t end) {
  if (m_eKind != PopReplyKind::kMessage || m_nStatusLineBytes == 0 || end <= m_nRead) return;
  char* const bytes = m_strText.data();
  m_nWritten += m_unstuffing.Undo(bytes + m_nRead, end - m_nRead, bytes + m_nWritten);
  m_nRead = end;
}

void CPopReplyReader::Compact() {
  if (m_nWritten == m_nRead) return;
  m_strText.erase(m_nWritten, m_nRead - m_nWritten);
  m_nRemoved += m_nRead - m_nWritten;
  m_nRead = m_nWritten;
}

std::string CPopReplyReader::TakeText() {
  Compact();
  return std::move(m_strText);
}

std::string_view CPopReplyReader::TakeMessageBytes() {
  const std::string_view bytes = std::string_view(m_strText).substr(m_nHandedUp, m_nWritten - m_nHandedUp);
  m_nHandedUp = m_nWritten;
  return bytes;
}

PopReplyStatus CPopReplyReader::Received() {
  if (m_eStatus != PopReplyStatus::kNeedMore) return m_eStatus;
  const size_t at = m_end.Find(m_strText);
  if (at != std::string_view::npos) {
    const size_t endSize = (m_eKind == PopReplyKind::kSingleLine ? kLineEnd : kMultiLineEnd).size();
    if (at + endSize > m_nCap) return Stop();
    m_strText.resize(at + endSize);
    if (IsPositiveReply(m_strText)) {
      m_eStatus = PopReplyStatus::kComplete;
      if (m_eKind != PopReplyKind::kSingleLine) {
        // The whole reply came at once: its status line is read here.
        if (m_nStatusLineBytes == 0) TakeStatusLine(m_strText.find(kLineEnd), false);
        // The last line's CR LF is the message's; the terminating line
        // moves down behind it.
        UnstuffUpTo(at + kLineEnd.size());
        Compact();
      }
    } else {
      // A negative reply is its status line, whatever follows it.
      m_strText.resize(m_strText.find(kLineEnd) + kLineEnd.size());
      m_eStatus = PopReplyStatus::kNegative;
    }
    return m_eStatus;
  }
  if (!m_bFirstLineSeen) {
    const size_t lineEnd = m_firstLine.Find(m_strText);
    if (lineEnd != std::string_view::npos) {
      if (lineEnd + kLineEnd.size() > kMaxLineBytes) return Stop();
      m_bFirstLineSeen = true;
      if (!IsPositiveReply(m_strText)) {
        m_strText.resize(lineEnd + kLineEnd.size());
        m_eStatus = PopReplyStatus::kNegative;
        return m_eStatus;
      }
      TakeStatusLine(lineEnd, true);
    } else if (m_strText.size() > kMaxLineBytes) {
      return Stop();
    }
  }
  if (m_strText.size() > m_nCap) return Stop();
  // Bytes before where the terminator could still begin are message bytes.
  UnstuffUpTo(std::min(m_end.Searched(), m_strText.size()));
  return m_eStatus;
}

int64_t AnnouncedOctets(std::string_view statusLine) {
  return statusLine.starts_with("+OK ") ? ReadStatusLineSize(statusLine).nAnnounced : -1;
}

bool IsPositiveReply(std::string_view reply) { return reply.substr(0, 3) == "+OK"; }

void UndoDotStuffing(std::string& reply) {
  const size_t first = reply.find('\n');  // the status line stays as it is
  if (first == std::string::npos) return;
  // Only the last line can be the terminating one.
  size_t end = reply.size();
  if (std::string_view(reply).ends_with(".\r\n") && end - 3 > first && reply[end - 4] == '\n') end -= 3;
  CDotUnstuffing unstuffing;
  char* const bytes = reply.data();
  const size_t written = unstuffing.Undo(bytes + first + 1, end - first - 1, bytes + first + 1);
  reply.erase(first + 1 + written, end - first - 1 - written);
}
