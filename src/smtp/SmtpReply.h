// Recognising a whole SMTP reply in the bytes received so far.
//
// A reply is one or more lines ending in LF (normally CR LF). Every line but
// the last has a hyphen right after its three-digit code ("250-SIZE"); the
// last line has a blank there, or nothing ("250 OK", "250"). The lines may
// arrive split across any number of receives.
//
// A server that never ends its line or its reply must not grow the client
// without bound: a line longer than kMaxLineBytes or a reply longer than
// kMaxReplyBytes is given up on (TooLong()), and the session closes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/LineDialogue.h"

class CSmtpReplyScanner {
 public:
  // Looks at the complete lines of 'received' not yet looked at (the bytes
  // must only ever grow between calls). True once the reply's last line is
  // complete; TextLength() and Code() then describe it.
  bool Feed(std::string_view received);
  // True once the bytes seen exceed a cap without the reply being complete;
  // Feed then stays false.
  bool TooLong() const { return m_bTooLong; }

  static constexpr size_t kMaxLineBytes = 64 * 1024;
  static constexpr size_t kMaxReplyBytes = 1024 * 1024;

  // The bytes of the reply without the final line end (CR LF or LF).
  size_t TextLength() const { return m_nTextLength; }
  // The code of the reply's last line, or -1 when that line does not begin
  // with three digits.
  int Code() const { return m_nCode; }
  // The bytes of the reply with its final line end.
  size_t ReplyBytes() const { return m_nLineStart; }

  void Reset() { *this = CSmtpReplyScanner(); }

 private:
  size_t m_nLineStart = 0;
  size_t m_nTextLength = 0;
  int m_nCode = -1;
  bool m_bTooLong = false;
};

// One reply read by the line dialogue: the bytes as they came, framed by
// the scanner.
class CSmtpReplyFramer final : public IReplyFramer {
 public:
  size_t MakeRoom(size_t wanted) override { return wanted; }
  std::string& Buffer() override { return m_strReceived; }
  FrameStatus Received() override;
  size_t ReplyBytes() const override { return m_scanner.ReplyBytes(); }

  const CSmtpReplyScanner& Scanner() const { return m_scanner; }
  std::string& Text() { return m_strReceived; }

 private:
  CSmtpReplyScanner m_scanner;
  std::string m_strReceived;
};

// The code at the start of a reply line: exactly three digits followed by
// a blank, a hyphen or the end of the line (or a NUL, which ends the reply's
// text); otherwise -1 ("2500 x" has no code, and is not 250).
int SmtpReplyCode(std::string_view line);
