// Monotonic time for the screen tests (kept out of <chrono>, whose headers
// do not survive the CP932 execution charset the tests are compiled with).
#pragma once

#include <cstdint>

int64_t MonotonicMs();
void SleepForMs(int64_t milliseconds);
