/*
 * Replaces the platform's clock with one that adds to its counters instead of waiting. The
 * constructor sets the start time and installs the object, and the destructor takes it out again,
 * so it must outlive the code that asks for the time.
 */
#include "support/FakeClock.h"

#include <ctime>

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969, era
  // 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

CFakeClock::CFakeClock(int year, int month, int day, int hour, int minute, int second) {
  m_nUnixMs = UnixTimeOf(year, month, day, hour, minute, second) * 1000;
  Platform::SetClockForTesting(this);
}

CFakeClock::~CFakeClock() { Platform::SetClockForTesting(nullptr); }

void CFakeClock::Sleep(uint32_t milliseconds) {
  m_nSleptMs += milliseconds;
  Advance(milliseconds);
  // Runs after the time has moved, so the callback sees the clock as it is when the sleep ends.
  if (m_onSleep) m_onSleep();
}

void CFakeClock::Advance(uint64_t milliseconds) {
  m_nTick += static_cast<uint32_t>(milliseconds);
  m_nUnixMs += static_cast<int64_t>(milliseconds);
}

int64_t CFakeClock::UnixTimeOf(int year, int month, int day, int hour, int minute, int second) const {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return days * 86400 + hour * 3600 + minute * 60 + second - m_nZoneMinutes * 60;
}

Platform::LocalTime CFakeClock::ToLocalTime(int64_t unixTime) {
  const time_t t = static_cast<time_t>(unixTime + m_nZoneMinutes * 60);
  tm parts{};
  gmtime_r(&t, &parts);
  return Platform::LocalTimeFromParts(parts);
}
