// The system clock with sleeps that return at once: ticks and time run for
// real, and each sleep moves them on by its length. Makes the closing pause
// of a job instant in tests that talk to real servers.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

class CInstantSleepClock final : public Platform::IClock {
 public:
  CInstantSleepClock();
  ~CInstantSleepClock() override;

  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  int64_t UnixTime() override;
  Platform::LocalTime ToLocalTime(int64_t unixTime) override;
  int32_t ZoneOffsetMinutes(int64_t unixTime) override;

  // Total of all sleeps asked for.
  uint64_t SleptMs() const { return m_nSkippedMs.load(); }

 private:
  Platform::IClock* m_pReal;
  std::atomic<uint64_t> m_nSkippedMs{0};
};
