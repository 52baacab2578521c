/*
 * Adds a running total of skipped sleep to what the system clock reports; zone questions pass
 * straight through.
 */
#include "support/InstantSleepClock.h"

namespace {
// The system clock, taken before this clock installs itself.
Platform::IClock& SystemClock() {
  // Uninstalls any test clock first, so that Clock() does not hand back one of those.
  Platform::SetClockForTesting(nullptr);
  return Platform::Clock();
}
}  // namespace

CInstantSleepClock::CInstantSleepClock() : m_pReal(&SystemClock()) { Platform::SetClockForTesting(this); }

CInstantSleepClock::~CInstantSleepClock() { Platform::SetClockForTesting(nullptr); }

uint32_t CInstantSleepClock::TickCount() {
  // The total is cut to 32 bits and the sum wraps past 2^32.
  return m_pReal->TickCount() + static_cast<uint32_t>(m_nSkippedMs.load());
}

void CInstantSleepClock::Sleep(uint32_t milliseconds) { m_nSkippedMs += milliseconds; }

int64_t CInstantSleepClock::UnixTime() {
  // Adds whole seconds only: 1999 ms skipped count as 1.
  return m_pReal->UnixTime() + static_cast<int64_t>(m_nSkippedMs.load() / 1000);
}

Platform::LocalTime CInstantSleepClock::ToLocalTime(int64_t unixTime) { return m_pReal->ToLocalTime(unixTime); }

int32_t CInstantSleepClock::ZoneOffsetMinutes(int64_t unixTime) { return m_pReal->ZoneOffsetMinutes(unixTime); }
