#include "pop3/PopReplyReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/Cp932.h"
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

// True when 'pos' starts a character: the lead-range bytes just before it
// (back to the last byte that can only end a character) pair up as
// double-byte characters only if there is an even number of them.
bool AtCharacterBoundary(std::string_view text, size_t pos) {
  // A byte that cannot be a trail byte (CR, LF, "." ...) always starts a
  // character: a lead byte before it stands alone. Without this, 8-bit mail
  // whose last line ends in such a byte (UTF-8 text often does) would hide
  // the terminating line.
  if (!Common::IsCp932TrailByte(static_cast<unsigned char>(text[pos]))) return true;
  size_t run = 0;
  while (run < pos && Common::IsCp932LeadByte(static_cast<unsigned char>(text[pos - run - 1]))) ++run;
  return run % 2 == 0;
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
    if (text.compare(at, need, m_terminator) == 0 && AtCharacterBoundary(text, at)) return at;
    m_nPos = at + 1;  // no terminator, or the trail byte of a double-byte character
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
  // What arrived is not a reply; only its start is kept, for a message.
  if (m_strText.size() > kMaxLineBytes) m_strText.resize(kMaxLineBytes);
  m_strText.shrink_to_fit();
  return m_eStatus;
}

void CPopReplyReader::CapFromStatusLine(size_t lineEnd) {
  if (m_eKind != PopReplyKind::kMessage) return;
  // "+OK 1234 octets": the size the server announces, when it does.
  size_t pos = 3;
  while (pos < lineEnd && m_strText[pos] == ' ') ++pos;
  uint64_t announced = 0;
  bool bDigits = false;
  while (pos < lineEnd && m_strText[pos] >= '0' && m_strText[pos] <= '9' && announced < (uint64_t{1} << 40)) {
    announced = announced * 10 + static_cast<uint64_t>(m_strText[pos] - '0');
    bDigits = true;
    ++pos;
  }
  if (!bDigits) return;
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

PopReplyStatus CPopReplyReader::Received() {
  if (m_eStatus != PopReplyStatus::kNeedMore) return m_eStatus;
  const size_t at = m_end.Find(m_strText);
  if (at != std::string_view::npos) {
    const size_t endSize = (m_eKind == PopReplyKind::kSingleLine ? kLineEnd : kMultiLineEnd).size();
    if (at + endSize > m_nCap) return Stop();
    m_strText.resize(at + endSize);
    if (IsPositiveReply(m_strText)) {
      m_eStatus = PopReplyStatus::kComplete;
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
      CapFromStatusLine(lineEnd);
    } else if (m_strText.size() > kMaxLineBytes) {
      return Stop();
    }
  }
  if (m_strText.size() > m_nCap) return Stop();
  return m_eStatus;
}

bool IsPositiveReply(std::string_view reply) { return reply.substr(0, 3) == "+OK"; }

void UndoDotStuffing(std::string& reply) {
  const size_t size = reply.size();
  size_t first = reply.find('\n');  // the status line stays as it is
  if (first == std::string::npos) return;
  ++first;
  char* const bytes = reply.data();
  // Only dots are looked at (base64 has none, text few); the bytes between
  // two stuffed dots move down in one piece.
  size_t read = first;
  size_t write = first;
  for (size_t dot = reply.find('.', first); dot != std::string::npos; dot = reply.find('.', dot + 1)) {
    // A dot that begins a line, other than the terminating line ".".
    if (bytes[dot - 1] != '\n') continue;
    if (reply.compare(dot, std::string::npos, ".\r\n") == 0) break;
    if (write != read) std::memmove(bytes + write, bytes + read, dot - read);
    write += dot - read;
    read = dot + 1;
  }
  if (write != read) std::memmove(bytes + write, bytes + read, size - read);
  reply.resize(write + (size - read));
}
