#include "pop3/PopReplyReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "common/Cp932.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMultiLineEnd = "\r\n.\r\n";
// The most reserved ahead for an announced message; past it the buffer
// grows with what really arrives.
constexpr uint64_t kMaxReserveBytes = 64 * 1024 * 1024;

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

size_t CPopReplyReader::CTerminatorScan::Find(std::string_view text) {
  const size_t need = m_terminator.size();
  while (m_nPos + need <= text.size()) {
    const size_t at = text.find(m_terminator, m_nPos);
    if (at == std::string_view::npos) break;
    if (AtCharacterBoundary(text, at)) return at;
    m_nPos = at + 1;  // the trail byte of a double-byte character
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
  try {
    m_strText.reserve(static_cast<size_t>(std::min<uint64_t>({expected, m_nCap + 1, kMaxReserveBytes})));
  } catch (const std::bad_alloc&) {
    // Then the buffer grows as the bytes come.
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
  size_t read = reply.find('\n');  // the status line stays as it is
  if (read == std::string::npos) return;
  ++read;
  size_t write = read;
  while (read < size) {
    // A line begins here. The terminating line is the single dot; every
    // other line that begins with a dot carries one extra.
    if (reply[read] == '.' && reply.compare(read, std::string::npos, ".\r\n") != 0) ++read;
    const size_t lf = reply.find('\n', read);
    const size_t next = lf == std::string::npos ? size : lf + 1;
    if (write != read) std::copy(reply.begin() + read, reply.begin() + next, reply.begin() + write);
    write += next - read;
    read = next;
  }
  reply.resize(write);
}
