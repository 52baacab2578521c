// The waits of the one SendSMTPMailFile under way: its own SMTP session
// and POP before SMTP client, which the shared connections' cancel does not
// reach, so that a Disconnect from a handler served by them ends them too.
#pragma once

class CPopClient;
class CSmtpSession;

namespace SendFileWaits {

// Marks the span of one SendSMTPMailFile; the clients it names are the
// ones a cancel meanwhile reaches.
class CScope {
 public:
  CScope();
  ~CScope();
  CScope(const CScope&) = delete;
  CScope& operator=(const CScope&) = delete;

  // The client whose waits a cancel ends from now on (null: none). A
  // client must be let go of before it goes.
  void Watch(CSmtpSession* pSession);
  void Watch(CPopClient* pPop);
};

// Ends the waits of the SendSMTPMailFile under way; nothing when none is.
void Cancel();
// Whether the SendSMTPMailFile under way was cancelled.
bool Cancelled();

}  // namespace SendFileWaits
