/*
 * Time helpers on the steady clock, so a change of the system time can't upset measured pauses.
 */
#include "ui_gtk/TestTime.h"

#include <chrono>
#include <thread>

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepForMs(int64_t milliseconds) {
  // A deadline already passed gives a negative wait and returns at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
