// What one step of the SMTP dialogue came to: the outcome, and the server's
// reply where there was one.
#pragma once

#include <string>
#include <utility>

enum class SmtpOutcome {
  kSuccess,   // the server accepted the step
  kRefused,   // the server answered with a code the step does not accept
  kNoReply,   // no usable reply: no connection, a send that failed or
              // stalled, a time-out, a reply cut short or without a code;
              // the dialogue is out of step and sends nothing more
  kClosedAfterData,      // the mail's data went out whole, then the connection
                         // closed before its reply: the mail was not accepted
  kUnansweredAfterData,  // the mail's data went out whole and its reply never
                         // came (the time-out): the mail was not accepted
  kNotSendable,            // the message cannot go out as it is: nothing was sent
  kAttachmentUnreadable,   // an attachment could not be read before DATA: the
                           // transaction was reset, nothing reached anyone
  kAttachmentCutShort,     // an attachment stopped being readable while it went
                           // out: the connection closed without the end of the data
  kTlsFailed,      // Connect: the required TLS could not be had (TlsFailure())
  kLoginRefused,   // Connect: the required login did not succeed
  kTooLarge,       // the message is larger than the server's declared SIZE
                   // limit: refused before MAIL FROM, nothing was sent
};

class CSmtpResult {
 public:
  CSmtpResult() = default;
  CSmtpResult(SmtpOutcome eOutcome, int nCode, std::string strReply)
      : m_eOutcome(eOutcome), m_nCode(nCode), m_strReply(std::move(strReply)) {}
  static CSmtpResult Success() { return {}; }

  SmtpOutcome Outcome() const { return m_eOutcome; }
  bool Succeeded() const { return m_eOutcome == SmtpOutcome::kSuccess; }
  // The code of the reply the outcome rests on; -1 when there was none
  // (and for a success that needed no reply).
  int Code() const { return m_nCode; }
  // That reply's text without its last line end, cut at a NUL; empty when
  // there was none, or what did arrive of a reply that never came whole.
  const std::string& Reply() const { return m_strReply; }

 private:
  SmtpOutcome m_eOutcome = SmtpOutcome::kSuccess;
  int m_nCode = -1;
  std::string m_strReply;
};
