#include "pop3/PopReplyReader.h"

#include <algorithm>

#include "common/Cp932.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMultiLineEnd = "\r\n.\r\n";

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

CPopReplyReader::CPopReplyReader(PopReplyKind eKind)
    : m_eKind(eKind),
      m_end(eKind == PopReplyKind::kMultiLine ? kMultiLineEnd : kLineEnd),
      m_firstLine(kLineEnd),
      m_bFirstLineSeen(eKind == PopReplyKind::kSingleLine) {}

PopReplyStatus CPopReplyReader::Feed(std::string_view bytes) {
  if (m_eStatus != PopReplyStatus::kNeedMore) return m_eStatus;
  m_strText.append(bytes);
  const size_t at = m_end.Find(m_strText);
  if (at != std::string_view::npos) {
    m_strText.resize(at + (m_eKind == PopReplyKind::kMultiLine ? kMultiLineEnd : kLineEnd).size());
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
      m_bFirstLineSeen = true;
      if (!IsPositiveReply(m_strText)) {
        m_strText.resize(lineEnd + kLineEnd.size());
        m_eStatus = PopReplyStatus::kNegative;
      }
    }
  }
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
