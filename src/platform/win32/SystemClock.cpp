// Win32 SystemClock: GetTickCount, Sleep, and local time under the daylight rule of the date itself.
#include "platform/Clock.h"
#include "platform/win32/WindowsApi.h"

namespace Platform {

namespace {

SYSTEMTIME SystemTimeFromUnixTime(int64_t unixTime) {
  const FILETIME fileTime = FileTimeFromUnixTime(unixTime);
  SYSTEMTIME utc{};
  ::FileTimeToSystemTime(&fileTime, &utc);
  return utc;
}

// The moment in the time zone's local time, with the daylight rule in force
// on that date (not today's).
bool LocalSystemTime(int64_t unixTime, SYSTEMTIME& local) {
  const SYSTEMTIME utc = SystemTimeFromUnixTime(unixTime);
  return ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != FALSE;
}

class CSystemClock final : public IClock {
 public:
  // Wraps to 0 after about 49.7 days; unsigned subtraction of two readings still gives the right
  // elapsed time across one wrap.
  uint32_t TickCount() override { return static_cast<uint32_t>(::GetTickCount()); }

  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

  int64_t UnixTime() override {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return UnixTimeFromFileTime(now);
  }

  LocalTime ToLocalTime(int64_t unixTime) override {
    SYSTEMTIME local{};
    // When the zone conversion fails the fields hold UTC, which matches the offset of 0 that
    // ZoneOffsetMinutes returns then.
    if (!LocalSystemTime(unixTime, local)) local = SystemTimeFromUnixTime(unixTime);
    LocalTime lt;
    lt.nYear = local.wYear;
    lt.nMonth = local.wMonth;
    lt.nDay = local.wDay;
    lt.nHour = local.wHour;
    lt.nMinute = local.wMinute;
    lt.nSecond = local.wSecond;
    lt.nDayOfWeek = local.wDayOfWeek;
    return lt;
  }

  int32_t ZoneOffsetMinutes(int64_t unixTime) override {
    SYSTEMTIME local{};
    if (!LocalSystemTime(unixTime, local)) return 0;
    FILETIME localFileTime{};
    if (!::SystemTimeToFileTime(&local, &localFileTime)) return 0;
    // The local fields are read as if they were UTC, so at UTC+9 the difference is 32400 seconds,
    // or 540 minutes.
    const int64_t localSeconds = UnixTimeFromFileTime(localFileTime);
    // Whole seconds on both sides: the difference is the zone's offset.
    return static_cast<int32_t>((localSeconds - unixTime) / 60);
  }
};

}  // namespace

IClock& SystemClock() {
  static CSystemClock clock;
  return clock;
}

}  // namespace Platform
