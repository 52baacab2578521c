// The clock in use (the system's unless a test installed one), and LocalTime from a broken-down time.
#include "platform/Clock.h"

namespace Platform {

LocalTime LocalTimeFromParts(const std::tm& parts) {
  LocalTime lt;
  // tm_year counts from 1900 and tm_mon from 0, so 106 and 0 become 2006 and 1.
  lt.nYear = parts.tm_year + 1900;
  lt.nMonth = parts.tm_mon + 1;
  lt.nDay = parts.tm_mday;
  lt.nHour = parts.tm_hour;
  lt.nMinute = parts.tm_min;
  lt.nSecond = parts.tm_sec;
  lt.nDayOfWeek = parts.tm_wday;
  return lt;
}

namespace {
IClock* g_installedClock = nullptr;
}  // namespace

IClock& Clock() { return g_installedClock ? *g_installedClock : SystemClock(); }

void SetClockForTesting(IClock* clock) { g_installedClock = clock; }

}  // namespace Platform
