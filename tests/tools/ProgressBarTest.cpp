// The progress bar's line: what it shows for known and unknown sizes, at the
// start (no rate yet), at the end, and on lines too narrow for a bar.
#include <gtest/gtest.h>

#include "ProgressBar.h"

namespace {

TEST(ProgressBarTest, ByteCountsInBinaryUnits) {
  const std::pair<int64_t, const char*> kCases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {20 << 20, "20.0 MiB"},
      {int64_t{3} << 30, "3.0 GiB"}, {-1, "0 B"}};
  for (const auto& [bytes, text] : kCases) EXPECT_EQ(FormatByteCount(bytes), text) << bytes;
}

TEST(ProgressBarTest, Lines) {
  struct Case {
    int64_t done, total;
    double seconds;
    int width;
    const char* line;
  };
  const Case kCases[] = {
      {5 << 20, 20 << 20, 5, 70, "[====>              ]  5.0 MiB / 20.0 MiB   25%  1.0 MiB/s  0:15 left"},
      {20 << 20, 20 << 20, 8, 70, "[=================]  20.0 MiB / 20.0 MiB  100%  2.5 MiB/s  0:08 total"},
      // No time has passed yet: no rate, so no time left.
      {0, 1000, 0, 40, "[>         ]  0 B / 1000 B    0%  0 B/s"},
      // A size that was not announced: bytes and rate only.
      {3 << 20, -1, 2, 80, "3.0 MiB  1.5 MiB/s"},
      // Too narrow for a bar of at least ten columns: the figures alone.
      {5 << 20, 20 << 20, 5, 50, "5.0 MiB / 20.0 MiB   25%  1.0 MiB/s  0:15 left"},
      // More than the total (a server that miscounted) is shown as all.
      {30, 20, 1, 60, "[==================]  30 B / 20 B  100%  30 B/s  0:01 total"},
  };
  for (const Case& c : kCases) {
    const std::string line = FormatProgressLine(c.done, c.total, c.seconds, c.width);
    EXPECT_EQ(line, c.line) << c.done << "/" << c.total;
    EXPECT_LT(line.size(), static_cast<size_t>(c.width)) << line;
  }
}

}  // namespace
