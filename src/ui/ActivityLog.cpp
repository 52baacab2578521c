// CActivityLog: the day's file prepared (folder, stale-file rule), stamped records appended, a lost record told once, the job's log.
#include "ui/ActivityLog.h"

#include <cstdio>

#include "common/Cp932Escapes.h"
#include "platform/Clock.h"
#include "platform/HostPaths.h"
#include "platform/StoreFolder.h"

CActivityLog::CActivityLog(std::string_view folder) : m_strFolder(folder), m_nDay(0) { PrepareFile(); }

void CActivityLog::PrepareFile() {
  m_file.Close();
  Platform::IClock& clock = Platform::Clock();
  const int64_t now = clock.UnixTime();
  const Platform::LocalTime today = clock.ToLocalTime(now);

  std::string base;
  const bool haveBase = Platform::GetBaseFolder(base);
  Platform::CStoreFolder folder;
  if (haveBase) folder.Open(base, m_strFolder);

  char name[16];
  std::snprintf(name, sizeof name, "%02d.txt", today.nDay);
  m_strFileName = name;
  m_strPath = haveBase ? Platform::JoinPath(Platform::JoinPath(base, m_strFolder), name) : std::string();
  m_nDay = today.nDay;
  if (!folder.IsOpen()) return;

  int64_t lastWrite = 0;
  if (!folder.GetLastWriteTime(m_strFileName, lastWrite)) return;
  // Age in whole days, truncated toward zero.
  const int64_t days = (now - lastWrite) / 86400;
  if (days > 2) folder.RemoveFile(m_strFileName);
}

bool CActivityLog::OpenFile() {
  std::string base;
  Platform::CStoreFolder folder;
  return Platform::GetBaseFolder(base) && folder.Open(base, m_strFolder) && folder.OpenForAppend(m_strFileName, m_file);
}

bool CActivityLog::WriteLine(std::string_view text) {
  Platform::IClock& clock = Platform::Clock();
  Platform::LocalTime now = clock.ToLocalTime(clock.UnixTime());
  // After a record that could not be written the folder may be gone, and a
  // file deleted while open (its folder removed) would swallow every later
  // record unseen: both start from the folder again, once per record.
  if (now.nDay != m_nDay || m_bLost || (m_file.IsOpen() && m_file.IsDeleted())) {
    PrepareFile();
    now = clock.ToLocalTime(clock.UnixTime());
  }
  if (m_strPath.empty()) return true;
  m_bLost = !m_file.IsOpen() && !OpenFile();
  if (m_bLost) return false;

  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", now.nYear, now.nMonth, now.nDay,
                now.nHour, now.nMinute, now.nSecond);
  std::string record(stamp);
  // The text up to its NUL, as a C string would give it.
  const size_t nul = text.find('\0');
  // The log is code page 932 for every reader: a character it lacks (from a
  // Unicode host's path or text) is written as "〓".
  record.append(Common::Cp932EscapesAsGetaMarks(text.substr(0, nul)));
  record.append("\r\n");
  // Not retried: a full disk loses this record rather than hold up the job.
  if (!m_file.Append(record)) {
    m_file.Close();
    m_bLost = true;
  }
  return !m_bLost;
}

bool CActivityLog::TakeFirstLoss() {
  if (!m_bLost || m_bLossReported) return false;
  m_bLossReported = true;
  return true;
}

namespace {

// A plain pointer, never destroyed by the exit's cleanup: a window still
// open when the library is unloaded closes the log from its own destructor,
// which may run after every function-local static is gone.
CActivityLog* g_pJobLog = nullptr;

}  // namespace

CActivityLog& JobLog(bool bFirstLineOfWindow) {
  if (g_pJobLog && bFirstLineOfWindow) CloseJobLog();
  if (!g_pJobLog) g_pJobLog = new CActivityLog(kLogFolderName);
  return *g_pJobLog;
}

void CloseJobLog() {
  delete g_pJobLog;
  g_pJobLog = nullptr;
}
