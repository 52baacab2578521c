// Silences in an in-memory server's stream: the dialogue tests rely on them
// to put stalls of a given length in the middle of a reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/MemoryChannel.h"

namespace {

struct ReadCase {
  uint32_t timeoutMs;
  ChannelStatus status;
  std::string bytes;  // what this read appended
  std::vector<uint32_t> waits;  // what the hook was told
};

struct SilenceCase {
  const char* name;
  uint32_t silenceMs;
  std::vector<ReadCase> reads;
};

class MemoryChannelSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

// "ab" and "cd" with the silence between them; the last piece closes.
TEST_P(MemoryChannelSilenceTest, ReadsWaitItOutOrTimeOut) {
  const SilenceCase& c = GetParam();
  CMemoryChannel channel;
  channel.Push("abcd");
  channel.SilenceAt(2, c.silenceMs);
  channel.CloseAfterPending();
  std::vector<uint32_t> waits;
  channel.m_onWait = [&waits](uint32_t ms) { waits.push_back(ms); };
  for (size_t i = 0; i < c.reads.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i));
    const ReadCase& read = c.reads[i];
    waits.clear();
    std::string bytes;
    EXPECT_EQ(channel.Read(bytes, 0, read.timeoutMs), read.status);
    EXPECT_EQ(bytes, read.bytes);
    EXPECT_EQ(waits, read.waits);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Silences, MemoryChannelSilenceTest,
    ::testing::Values(SilenceCase{"WaitedOutWithinTheLimit",
                                  500,
                                  {{1000, ChannelStatus::kData, "ab", {}},
                                   {1000, ChannelStatus::kData, "cd", {500}},
                                   {1000, ChannelStatus::kClosed, "", {}}}},
                      SilenceCase{"ExactlyTheLimit",
                                  1000,
                                  {{1000, ChannelStatus::kData, "ab", {}}, {1000, ChannelStatus::kData, "cd", {1000}}}},
                      // A read that gives up leaves the rest of the silence to the next.
                      SilenceCase{"LongerThanTheLimit",
                                  2500,
                                  {{1000, ChannelStatus::kData, "ab", {}},
                                   {1000, ChannelStatus::kTimedOut, "", {1000}},
                                   {1000, ChannelStatus::kTimedOut, "", {1000}},
                                   {0, ChannelStatus::kTimedOut, "", {0}},
                                   {1000, ChannelStatus::kData, "cd", {500}}}}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

}  // namespace
