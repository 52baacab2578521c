// A clock whose ticks run 'scale' times faster than real time, starting
// just before the 32-bit counter wraps around, so the POP3 time-outs (20 s,
// 30 s) pass in a fraction of that while the client really waits on its
// socket. Sleeps return at once. Installed for the object's lifetime.
#pragma once

#include <cstdint>

#include "support/InstantSleepClock.h"

class CScaledClock final : public Platform::IClock {
 public:
  explicit CScaledClock(uint32_t scale, uint32_t startTick = 0xFFFFF000u)
      : m_nScale(scale), m_nStart(startTick), m_nRealStart(m_real.TickCount()) {
    Platform::SetClockForTesting(this);
  }
  ~CScaledClock() override { Platform::SetClockForTesting(&m_real); }

  uint32_t TickCount() override { return m_nStart + (m_real.TickCount() - m_nRealStart) * m_nScale; }
  void Sleep(uint32_t) override {}
  int64_t UnixTime() override { return m_real.UnixTime(); }
  Platform::LocalTime ToLocalTime(int64_t t) override { return m_real.ToLocalTime(t); }
  int32_t ZoneOffsetMinutes(int64_t t) override { return m_real.ZoneOffsetMinutes(t); }

  // Real milliseconds for a span of this clock's.
  uint32_t RealMs(uint32_t scaledMs) const { return scaledMs / m_nScale; }

 private:
  CInstantSleepClock m_real;  // real ticks (it installs itself first)
  uint32_t m_nScale;
  uint32_t m_nStart;
  uint32_t m_nRealStart;
};
