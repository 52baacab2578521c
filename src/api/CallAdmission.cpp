// Admission of calls: one job at a time, on the thread that opened it.
#include "api/CallAdmission.h"

#include <cstdio>
#include <string>

#include "api/Globals.h"
#include "api/StatusLines.h"
#include "api/UnicodeCall.h"
#include "platform/Clock.h"
#include "platform/HostPaths.h"
#include "pop3/PopClient.h"
#include "smtp/SmtpSession.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"
#include "ui/StatusLineText.h"
#include "ui/StatusListener.h"

namespace {

// A listener that calls in for every line it is told would be told of its
// own refusal, call in again, and so on: the refusals it causes are silent.
thread_local bool t_bReportingRefusal = false;

// The window and the log are the job's thread's: another thread's refusal
// goes only to the host's listener and the debug output.
void ReportToOtherThread(const std::string& message) {
  const Platform::LocalTime now = Platform::GetLocalTime();
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d ", now.nHour, now.nMinute, now.nSecond);
  std::string line(clock);
  AppendStatusLineText(line, message);
  NotifyStatusListener(line);
  Platform::DebugOutput(line);
}

}  // namespace

CallVerdict CCallAdmission::Enter(ExportRole eRole) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  const std::thread::id self = std::this_thread::get_id();
  if (m_owner != std::thread::id() && m_owner != self) return CallVerdict::kOtherThread;
  if (m_nDepth > 0) {
    if (eRole == ExportRole::kPopDisconnect || eRole == ExportRole::kSmtpDisconnect) {
      CJob& job = JobOf(eRole);
      if (job.bOpen || m_bInSendFile) {
        // The job's own close runs at its end; a Connect's waits for the
        // outermost call to return.
        if (job.bOpen) job.bClosePending = true;
        return CallVerdict::kCancel;
      }
    }
    return CallVerdict::kNested;
  }
  m_owner = self;
  ++m_nDepth;
  if (eRole == ExportRole::kPopConnect || eRole == ExportRole::kSmtpConnect) {
    CJob& job = JobOf(eRole);
    job.bOpen = true;
    job.bClosedByCancel = false;
  }
  if (eRole == ExportRole::kSendFile) m_bInSendFile = true;
  return CallVerdict::kAdmitted;
}

void CCallAdmission::Leave(ExportRole eRole, bool& bClosePop, bool& bCloseSmtp) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (eRole == ExportRole::kPopDisconnect || eRole == ExportRole::kSmtpDisconnect) {
    CJob& job = JobOf(eRole);
    job.bOpen = false;
    job.bClosePending = false;
  }
  if (eRole == ExportRole::kSendFile) m_bInSendFile = false;
  --m_nDepth;
  bClosePop = false;
  bCloseSmtp = false;
  if (m_nDepth > 0) return;
  bClosePop = m_pop.bClosePending;
  bCloseSmtp = m_smtp.bClosePending;
  m_pop.bClosePending = false;
  m_smtp.bClosePending = false;
  if (!m_pop.bOpen && !m_smtp.bOpen) m_owner = std::thread::id();
}

void CCallAdmission::RecordCancelClose(ExportRole eDisconnect, int32_t nResult) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  CJob& job = JobOf(eDisconnect);
  job.bClosedByCancel = true;
  job.nCancelCloseResult = nResult;
}

bool CCallAdmission::JobUnderWay() {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_pop.bOpen || m_smtp.bOpen || m_bInSendFile;
}

bool CCallAdmission::TakeCancelClose(ExportRole eDisconnect, int32_t& nResult) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  CJob& job = JobOf(eDisconnect);
  if (!job.bClosedByCancel) return false;
  job.bClosedByCancel = false;
  nResult = job.nCancelCloseResult;
  return true;
}

CExportCall::CExportCall(ExportRole eRole, const char* pszOwnName)
    : m_eRole(eRole), m_eVerdict(g_callAdmission.Enter(eRole)) {
  if (Admitted()) return;
  // A W export's refusal names the W export the host called.
  const std::string name = std::string(pszOwnName) + (CUnicodeCall::Active() ? "W" : "");
  const char* pszName = name.c_str();
  if (Cancels()) {
    // Runs inside the wait it ends, on the waiting thread.
    if (eRole == ExportRole::kPopDisconnect) {
      g_popClient.CancelWait();
    } else {
      g_smtpSession.CancelExchange();
    }
    try {
      ReportStatus(g_dlgMsg, StatusLines::kCancelled, pszName);
    } catch (...) {
    }
    return;
  }
  if (t_bReportingRefusal) return;
  t_bReportingRefusal = true;
  try {
    if (m_eVerdict == CallVerdict::kNested) {
      ReportStatus(g_dlgMsg, StatusLines::kRefusedNested, pszName);
    } else {
      char line[kMaxStatusMessageBytes + 1];
      std::snprintf(line, sizeof line, StatusLines::kRefusedOtherThread, pszName);
      ReportToOtherThread(line);
    }
  } catch (...) {
  }
  t_bReportingRefusal = false;
}

CExportCall::~CExportCall() {
  if (!Admitted()) return;
  bool bClosePop = false;
  bool bCloseSmtp = false;
  g_callAdmission.Leave(m_eRole, bClosePop, bCloseSmtp);
  // The close a cancel asked for, now that the cancelled call is done.
  if (bClosePop) g_callAdmission.RecordCancelClose(ExportRole::kPopDisconnect, DisConnectPopServer());
  if (bCloseSmtp) g_callAdmission.RecordCancelClose(ExportRole::kSmtpDisconnect, DisConnectSmtpServer());
}
