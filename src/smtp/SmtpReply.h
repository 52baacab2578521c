// Recognising a whole SMTP reply in the bytes received so far.
//
// A reply is one or more lines ending in LF (normally CR LF). Every line but
// the last has a hyphen right after its three-digit code ("250-SIZE"); the
// last line has a blank there, or nothing ("250 OK", "250"). The lines may
// arrive split across any number of receives.
#pragma once

#include <cstddef>
#include <string_view>

class CSmtpReplyScanner {
 public:
  // Looks at the complete lines of 'received' not yet looked at (the bytes
  // must only ever grow between calls). True once the reply's last line is
  // complete; TextLength() and Code() then describe it.
  bool Feed(std::string_view received);

  // The bytes of the reply without the final line end (CR LF or LF).
  size_t TextLength() const { return m_nTextLength; }
  // The code of the reply's last line, or -1 when that line does not begin
  // with three digits.
  int Code() const { return m_nCode; }

  void Reset() { *this = CSmtpReplyScanner(); }

 private:
  size_t m_nLineStart = 0;
  size_t m_nTextLength = 0;
  int m_nCode = -1;
};

// The three-digit code at the start of a reply line, or -1.
int SmtpReplyCode(std::string_view line);
