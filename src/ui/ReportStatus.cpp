// ReportStatus: a line stamped and cut, added to the list and the listener, then written to the job's log.
#include "ui/ReportStatus.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "common/Cp932.h"
#include "ui/ActivityLog.h"
#include "ui/DlgMsg.h"
#include "ui/StatusLineText.h"
#include "ui/StatusListener.h"

namespace {

void AddStatusLine(CDlgMsg& window, std::string_view message) {
  const Platform::LocalTime now = Platform::GetLocalTime();
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d ", now.nHour, now.nMinute, now.nSecond);
  std::string line(clock);
  AppendStatusLineText(line, message.substr(0, Common::Cp932PrefixLength(message, kMaxStatusMessageBytes)));

  CStatusList& list = window.m_lstStatus;
  list.AddString(line);
  list.SetCurSel(list.GetCount() - 1);
  NotifyStatusListener(line);
}

void TrimStatusList(CStatusList& list) {
  if (list.GetCount() > kMaxStatusLines) list.DeleteString(0);
}

void FinishStatusLine(CDlgMsg& window, CActivityLog& log) {
  CStatusList& list = window.m_lstStatus;
  // A log that cannot be written is said once in the job, where it can
  // be seen: the window and the listener.
  if (!log.WriteLine(list.Lines().back()) && log.TakeFirstLoss()) {
    TrimStatusList(list);
    char line[kMaxStatusMessageBytes + 1];
    std::snprintf(line, sizeof line, kLogWriteFailedLine, log.m_strPath.c_str());
    AddStatusLine(window, line);
  }
  TrimStatusList(list);
  list.UpdateWindow();
}

// The log of the job a window shows: prepared (today's path, the folder,
// the stale-file rule) and opened by the window's first line, it then
// serves every line of the job with one write each, preparing itself again
// only when the day changes; the window's closing closes it.
CActivityLog& WindowLog(const CDlgMsg& window) { return JobLog(window.m_lstStatus.GetCount() == 0); }

// Without a window nothing is logged, but the folder and the day's file are
// still seen to as for a line.
bool PrepareLogWithoutWindow(const CDlgMsg& window) {
  if (window.m_lstStatus.Exists()) return false;
  CActivityLog log(kLogFolderName);
  return true;
}

}  // namespace

void ReportStatusText(CDlgMsg& window, std::string_view message) {
  if (PrepareLogWithoutWindow(window)) return;
  CActivityLog& log = WindowLog(window);
  AddStatusLine(window, message);
  FinishStatusLine(window, log);
}

void ReportStatus(CDlgMsg& window, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ReportStatusV(window, format, args);
  va_end(args);
}

void ReportStatusV(CDlgMsg& window, const char* format, va_list args) {
  if (PrepareLogWithoutWindow(window)) return;
  CActivityLog& log = WindowLog(window);

  va_list copy;
  va_copy(copy, args);
  char small[1024];
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  std::string message;
  if (needed < 0) {
    message.clear();
  } else if (static_cast<size_t>(needed) < sizeof small) {
    message.assign(small, static_cast<size_t>(needed));
  } else {
    std::vector<char> big(static_cast<size_t>(needed) + 1);
    std::vsnprintf(big.data(), big.size(), format, copy);
    message.assign(big.data(), static_cast<size_t>(needed));
  }
  va_end(copy);

  AddStatusLine(window, message);
  FinishStatusLine(window, log);
}
