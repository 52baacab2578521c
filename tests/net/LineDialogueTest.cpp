// The line dialogue both protocols run on: framed reads into a buffer the
// framer lends, their time limits (silence, a deadline that grows with what
// arrived), the bytes after a reply, unasked bytes, and the TLS switch that
// refuses what came after the server's answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/LineDialogue.h"
#include "net/MemoryChannel.h"
#include "support/FakeClock.h"

namespace {

// A reply of one line, kept in a buffer that never grows past its cap: the
// way a reader that keeps a long reply where it arrived lends its buffer.
class CLineFramer final : public IReplyFramer {
 public:
  explicit CLineFramer(size_t nCap) : m_nCap(nCap) { m_strText.reserve(nCap + 1); }
  size_t MakeRoom(size_t wanted) override {
    if (m_strText.size() > m_nCap) return 0;
    return std::min(wanted, m_nCap + 1 - m_strText.size());
  }
  std::string& Buffer() override { return m_strText; }
  FrameStatus Received() override {
    const size_t end = m_strText.find("\r\n");
    if (end != std::string::npos) {
      m_strText.resize(end + 2);  // what follows is not the reply's
      return FrameStatus::kComplete;
    }
    return m_strText.size() > m_nCap ? FrameStatus::kTooLong : FrameStatus::kNeedMore;
  }
  size_t ReplyBytes() const override { return m_strText.size(); }

 private:
  size_t m_nCap;
  std::string m_strText;
};

struct ReadCase {
  const char* name;
  std::string strServer;
  std::vector<std::pair<size_t, uint32_t>> silences;  // offset -> ms
  size_t nSplitAt;  // 0: none
  CReplyWait wait;
  ReplyRead eRead;
  std::string strText;  // what the framer holds afterwards
  size_t nAfter;
  uint32_t nElapsedMs;
  bool bCloses = false;
  size_t nCap = 64;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LineDialogueReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(LineDialogueReadTest, ReadsUntilTheFramerSaysWhole) {
  const ReadCase& c = GetParam();
  CFakeClock clock{2026, 4, 1, 9, 0, 0};
  auto channel = std::make_unique<CMemoryChannel>();
  channel->Push(c.strServer);
  for (const auto& [offset, ms] : c.silences) channel->SilenceAt(offset, ms);
  if (c.nSplitAt > 0) channel->SplitAt(c.nSplitAt);
  if (c.bCloses) channel->CloseAfterPending();
  channel->m_onWait = [&clock](uint32_t ms) { clock.Advance(ms); };
  CLineDialogue dialogue;
  dialogue.Attach(std::move(channel));
  CLineFramer framer(c.nCap);
  const uint32_t start = clock.TickCount();
  EXPECT_EQ(dialogue.ReadReply(framer, c.wait, 4096), c.eRead);
  EXPECT_EQ(framer.Buffer(), c.strText);
  EXPECT_EQ(dialogue.BytesAfterReply(), c.nAfter);
  EXPECT_EQ(clock.TickCount() - start, c.nElapsedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, LineDialogueReadTest,
    testing::Values(
        ReadCase{"BytesAfterTheReplyInTheSameRead", "ok\r\nextra", {}, 0, {1000, 1000, 0}, ReplyRead::kComplete,
                 "ok\r\n", 5, 0},
        ReadCase{"BytesInTheNextReadAreNotCounted", "ok\r\nextra", {}, 4, {1000, 1000, 0}, ReplyRead::kComplete,
                 "ok\r\n", 0, 0},
        // Each pause is shorter than the silence allowed, but together they
        // pass the reply's time.
        ReadCase{"DrippingPastTheDeadline", "a\r\n", {{1, 800}, {2, 800}}, 0, {1000, 1000, 0},
                 ReplyRead::kTimedOut, "a\r", 0, 1000},
        // A second for every byte that arrived: the same drip gets through.
        ReadCase{"DeadlineGrowsWithWhatArrived", "a\r\n", {{1, 800}, {2, 800}}, 0, {1000, 1000, 1},
                 ReplyRead::kComplete, "a\r\n", 0, 1600},
        ReadCase{"SilenceLongerThanAllowed", "a\r\n", {{1, 1500}}, 0, {1000, 10000, 0}, ReplyRead::kTimedOut, "a", 0,
                 1000},
        ReadCase{"ClosedBeforeTheEnd", "ab", {}, 0, {1000, 1000, 0}, ReplyRead::kClosed, "ab", 0, 0, true},
        // The buffer is offered one byte past the cap, never more.
        ReadCase{"PastTheFramersCap", "abcdefghij\r\n", {}, 0, {1000, 1000, 0}, ReplyRead::kTooLong, "abcde", 0, 0,
                 false, 4}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(LineDialogueTest, UnaskedBytesAreDroppedWithinTheirLimit) {
  CFakeClock clock{2026, 4, 1, 9, 0, 0};
  const struct {
    const char* name;
    std::string strPending;
    UnaskedBytes eResult;
  } cases[] = {{"nothing", "", UnaskedBytes::kNone},
               {"a stray line", "250 stray\r\n", UnaskedBytes::kNone},
               {"more than the limit", std::string(20, 'x'), UnaskedBytes::kTooMany}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto channel = std::make_unique<CMemoryChannel>();
    CMemoryChannel& server = *channel;
    server.Push(c.strPending);
    server.m_nMaxRead = 4;
    CLineDialogue dialogue;
    dialogue.Attach(std::move(channel));
    EXPECT_EQ(dialogue.DiscardUnasked(4, 16, 1000), c.eResult);
    EXPECT_EQ(clock.TickCount(), 1000u);  // nothing is waited for
    if (c.eResult == UnaskedBytes::kNone) {
      EXPECT_EQ(server.UnreadBytes(), 0u);
    }
  }
}

// Whatever came after the server's go-ahead was sent before any greeting:
// the switch is refused and the connection dropped, never read as data.
TEST(LineDialogueTest, BytesAfterTheGoAheadAreAnInjection) {
  auto channel = std::make_unique<CMemoryChannel>();
  channel->Push("220 go ahead\r\n250 forged\r\n");
  CLineDialogue dialogue;
  dialogue.Attach(std::move(channel));
  CLineFramer framer(64);
  ASSERT_EQ(dialogue.ReadReply(framer, {1000, 1000, 0}, 4096), ReplyRead::kComplete);
  Platform::TlsFailure failure = Platform::TlsFailure::kNone;
  EXPECT_FALSE(dialogue.SwitchToTls("mail.example.com", 1000, failure));
  EXPECT_EQ(failure, Platform::TlsFailure::kInjected);
  EXPECT_FALSE(dialogue.IsOpen());
  EXPECT_EQ(dialogue.Channel(), nullptr);
}

}  // namespace
