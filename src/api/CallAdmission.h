// Which calls the library takes while a job runs. A job is the span from a
// Connect to its Disconnect (or one SendSMTPMailFile call), on the thread
// that called Connect. The library's state (the one POP3 client, the SMTP
// session, the window and its log) is that thread's while the job runs: a
// call from another thread would take the job's replies, and a call made
// while a wait serves the thread's event loop (a host's timer or button,
// or a listener the library calls) would send a command into the middle
// of another's reply. Both are refused at once and change nothing, with a
// status line. A Disconnect made during a wait on the job's own thread is
// a cancel instead: the waiting call fails at once, and the close runs as
// usual when it has returned.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

enum class ExportRole {
  kPopConnect,
  kPopCall,
  kPopDisconnect,
  kSmtpConnect,
  kSmtpCall,
  kSmtpDisconnect,
  kSendFile,  // a whole job in one call
  kSetting,   // listeners and credentials: they change what a job uses
};

enum class CallVerdict {
  kAdmitted,     // run the call
  kCancel,       // a Disconnect inside a wait: end the wait, defer the close
  kNested,       // refused: made inside another call of this thread
  kOtherThread,  // refused: a job of another thread is running
};

class CCallAdmission {
 public:
  CallVerdict Enter(ExportRole eRole);
  // After an admitted call. True in 'bClosePop' / 'bCloseSmtp' when a
  // cancel asked for that close and the outermost call has now returned.
  void Leave(ExportRole eRole, bool& bClosePop, bool& bCloseSmtp);

  // A close run after a cancel stands for the host's own Disconnect that
  // usually follows the failed call: that one then only gives its result.
  void RecordCancelClose(ExportRole eDisconnect, int32_t nResult);
  bool TakeCancelClose(ExportRole eDisconnect, int32_t& nResult);
  // Whether a job is open (between a Connect and its Disconnect, or inside
  // SendSMTPMailFile), on any thread.
  bool JobUnderWay();

 private:
  struct CJob {
    bool bOpen = false;             // between its Connect and Disconnect
    bool bClosePending = false;     // a cancel asked for the close
    bool bClosedByCancel = false;   // that close ran; its Disconnect not yet called
    int32_t nCancelCloseResult = 0;
  };
  CJob& JobOf(ExportRole eRole) { return IsPop(eRole) ? m_pop : m_smtp; }
  static bool IsPop(ExportRole eRole) {
    return eRole == ExportRole::kPopConnect || eRole == ExportRole::kPopCall || eRole == ExportRole::kPopDisconnect;
  }

  std::mutex m_mutex;
  std::thread::id m_owner;  // no thread: no job and no call under way
  int m_nDepth = 0;         // calls of the owner under way, nested ones included
  bool m_bInSendFile = false;
  CJob m_pop;
  CJob m_smtp;
};

// One export call's admission, from its first line to its return.
class CExportCall {
 public:
  // Refusals report their status line here; 'pszName' names the export.
  CExportCall(ExportRole eRole, const char* pszName);
  ~CExportCall();
  CExportCall(const CExportCall&) = delete;
  CExportCall& operator=(const CExportCall&) = delete;

  bool Admitted() const { return m_eVerdict == CallVerdict::kAdmitted; }
  bool Cancels() const { return m_eVerdict == CallVerdict::kCancel; }

 private:
  ExportRole m_eRole;
  CallVerdict m_eVerdict;
};
