// Finding the end and the code of an SMTP reply in the bytes received.
#include "smtp/SmtpReply.h"

#include <cstring>

int SmtpReplyCode(std::string_view line) {
  if (line.size() < 3) return -1;
  int code = 0;
  for (size_t i = 0; i < 3; ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return -1;
    code = code * 10 + (c - '0');
  }
  // A NUL ends the text as the end of the line does: the reply's text is
  // cut there.
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-' && line[3] != '\0') return -1;
  return code;
}

bool CSmtpReplyScanner::Feed(std::string_view received) {
  if (m_bTooLong) return false;
  while (m_nLineStart < received.size()) {
    const void* lf = std::memchr(received.data() + m_nLineStart, '\n', received.size() - m_nLineStart);
    if (lf == nullptr) {
      // The pending bytes may still hold the CR of the line end.
      if (received.size() - m_nLineStart > kMaxLineBytes + 1 || received.size() > kMaxReplyBytes) m_bTooLong = true;
      return false;
    }
    const size_t lineEnd = static_cast<size_t>(static_cast<const char*>(lf) - received.data());
    size_t contentEnd = lineEnd;
    if (contentEnd > m_nLineStart && received[contentEnd - 1] == '\r') --contentEnd;
    const std::string_view line = received.substr(m_nLineStart, contentEnd - m_nLineStart);
    if (line.size() > kMaxLineBytes || lineEnd + 1 > kMaxReplyBytes) {
      m_bTooLong = true;
      return false;
    }
    m_nLineStart = lineEnd + 1;
    // A continuation line carries a hyphen after its code; anything else is
    // the last line.
    if (line.size() >= 4 && line[3] == '-' && SmtpReplyCode(line) >= 0) continue;
    m_nTextLength = contentEnd;
    m_nCode = SmtpReplyCode(line);
    return true;
  }
  return false;
}

FrameStatus CSmtpReplyFramer::Received() {
  if (m_scanner.Feed(m_strReceived)) return FrameStatus::kComplete;
  return m_scanner.TooLong() ? FrameStatus::kTooLong : FrameStatus::kNeedMore;
}
