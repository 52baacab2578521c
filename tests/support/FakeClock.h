// A clock for tests: time moves only when told to, or when the code under
// test sleeps. Installed for the lifetime of the object.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Clock.h"

class CFakeClock final : public Platform::IClock {
 public:
  // Starts at the given local moment; the zone is UTC+9 (Tokyo).
  CFakeClock(int year, int month, int day, int hour, int minute, int second);
  ~CFakeClock() override;

  uint32_t TickCount() override { return m_nTick; }
  void Sleep(uint32_t milliseconds) override;
  int64_t UnixTime() override { return m_nUnixMs / 1000; }
  Platform::LocalTime ToLocalTime(int64_t unixTime) override;
  int32_t ZoneOffsetMinutes(int64_t) override { return m_nZoneMinutes; }

  void Advance(uint64_t milliseconds);
  void SetTick(uint32_t tick) { m_nTick = tick; }
  // The Unix time of a local moment of this clock's zone.
  int64_t UnixTimeOf(int year, int month, int day, int hour, int minute, int second) const;

  uint64_t m_nSleptMs = 0;
  // Called after every sleep (tests use it to act "during" a pause).
  std::function<void()> m_onSleep;

 private:
  uint32_t m_nTick = 1000;
  int64_t m_nUnixMs = 0;
  int32_t m_nZoneMinutes = 540;
};
