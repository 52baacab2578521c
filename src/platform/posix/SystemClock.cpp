// POSIX SystemClock: ticks from CLOCK_MONOTONIC, nanosleep, local time from localtime_r.
#include "platform/Clock.h"

#include <time.h>

namespace Platform {

namespace {

class CSystemClock final : public IClock {
 public:
  uint32_t TickCount() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                        static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so the count wraps to 0 about every 49.7 days; unsigned
    // subtraction still spans a wrap (5 - 4294967290 gives 11).
    return static_cast<uint32_t>(ms);
  }

  void Sleep(uint32_t milliseconds) override {
    timespec ts{};
    ts.tv_sec = milliseconds / 1000;
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second
    // or more.
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // A signal ends nanosleep early with the time left written back to ts, so the repeat sleeps
    // only the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }

  int64_t UnixTime() override { return static_cast<int64_t>(time(nullptr)); }

  LocalTime ToLocalTime(int64_t unixTime) override {
    const time_t t = static_cast<time_t>(unixTime);
    tm parts{};
    localtime_r(&t, &parts);
    return LocalTimeFromParts(parts);
  }

  int32_t ZoneOffsetMinutes(int64_t unixTime) override {
    const time_t t = static_cast<time_t>(unixTime);
    tm parts{};
    localtime_r(&t, &parts);
    // Seconds east of UTC at that moment, daylight saving included: 19800 gives 330, and zones to
    // the west come out negative.
    return static_cast<int32_t>(parts.tm_gmtoff / 60);
  }
};

}  // namespace

IClock& SystemClock() {
  static CSystemClock clock;
  return clock;
}

}  // namespace Platform
