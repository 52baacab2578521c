// Status lines: the one way the library reports progress. A line goes into
// the progress window's list ("hh:mm:ss message") and into the day's log,
// and to the host's status listener; nothing happens while no window exists.
#pragma once

#include <cstdarg>
#include <string_view>

class CDlgMsg;

// printf-style. The formatted message is cut to 1023 bytes at a CP932
// character boundary.
void ReportStatus(CDlgMsg& window, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for a caller that takes the arguments itself.
void ReportStatusV(CDlgMsg& window, const char* format, va_list args);
// The same with a message that is already text (never read as a format).
void ReportStatusText(CDlgMsg& window, std::string_view message);

inline constexpr size_t kMaxStatusMessageBytes = 1023;
inline constexpr int kMaxStatusLines = 1000;
