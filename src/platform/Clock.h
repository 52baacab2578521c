// The clock: tick count, sleeping and local time. Everything that measures
// time-outs or stamps a line goes through Clock(), so tests can install a
// clock of their own (midnight, old files, tick wrap-around) without sleeping.
#pragma once

#include <cstdint>
#include <ctime>

namespace Platform {

struct LocalTime {
  int32_t nYear = 0;    // e.g. 2006
  int32_t nMonth = 0;   // 1..12
  int32_t nDay = 0;     // 1..31
  int32_t nHour = 0;    // 0..23
  int32_t nMinute = 0;  // 0..59
  int32_t nSecond = 0;  // 0..59
  int32_t nDayOfWeek = 0;  // 0 = Sunday
};

// The fields of a broken-down time, as the C library's time conversions fill it.
LocalTime LocalTimeFromParts(const std::tm& parts);

class IClock {
 public:
  virtual ~IClock() = default;
  // 32-bit millisecond counter; wraps around, compare differences unsigned.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // Seconds since 1970-01-01 UTC.
  virtual int64_t UnixTime() = 0;
  // Local broken-down time for a moment given in seconds since the epoch.
  virtual LocalTime ToLocalTime(int64_t unixTime) = 0;
  // Minutes east of UTC in force at the given moment (Tokyo: +540).
  virtual int32_t ZoneOffsetMinutes(int64_t unixTime) = 0;
};

// The system's clock (one per platform, in its folder).
IClock& SystemClock();
// The clock in use: the system clock unless a test installed another one.
IClock& Clock();
// Installs a clock (null restores the system clock). The caller keeps
// ownership and must uninstall it before it goes away.
void SetClockForTesting(IClock* clock);

// Convenience wrappers over Clock(). (The Win32 GetTickCount and
// GetLocalTime are functions, not macros, so these names are safe beside
// them.)
inline uint32_t GetTickCount32() { return Clock().TickCount(); }
inline void SleepMs(uint32_t milliseconds) { Clock().Sleep(milliseconds); }
inline LocalTime GetLocalTime() { IClock& c = Clock(); return c.ToLocalTime(c.UnixTime()); }

}  // namespace Platform
