#include "ui/ActivityLog.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"

CActivityLog::CActivityLog(std::string_view folder) : m_strFolder(folder), m_nDay(0) { PrepareFile(); }

void CActivityLog::PrepareFile() {
  Platform::IClock& clock = Platform::Clock();
  const int64_t now = clock.UnixTime();
  const Platform::LocalTime today = clock.ToLocalTime(now);

  std::string base;
  const bool haveBase = Platform::GetBaseFolder(base);
  if (haveBase) Platform::CreateFolder(Platform::JoinPath(base, m_strFolder));

  char name[16];
  std::snprintf(name, sizeof name, "%02d.txt", today.nDay);
  m_strPath = haveBase ? Platform::JoinPath(Platform::JoinPath(base, m_strFolder), name) : std::string();
  m_nDay = today.nDay;
  if (!haveBase) return;

  int64_t lastWrite = 0;
  if (!Platform::GetLastWriteTime(m_strPath, lastWrite)) return;
  // Age in whole days, truncated toward zero.
  const int64_t days = (now - lastWrite) / 86400;
  if (days > 2) Platform::RemoveFile(m_strPath);
}

void CActivityLog::WriteLine(std::string_view text) {
  Platform::IClock& clock = Platform::Clock();
  Platform::LocalTime now = clock.ToLocalTime(clock.UnixTime());
  if (now.nDay != m_nDay) {
    PrepareFile();
    now = clock.ToLocalTime(clock.UnixTime());
  }
  if (m_strPath.empty()) return;

  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", now.nYear, now.nMonth, now.nDay,
                now.nHour, now.nMinute, now.nSecond);
  std::string record(stamp);
  // The text up to its NUL, as a C string would give it.
  const size_t nul = text.find('\0');
  record.append(text.substr(0, nul));
  record.append("\r\n");
  Platform::AppendToFile(m_strPath, record);  // a record that cannot be written is lost
}
