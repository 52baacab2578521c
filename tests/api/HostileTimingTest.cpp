// Servers that answer late or drip: through the exports, against scripted
// servers that stop by themselves, on a clock that runs ten times faster
// than the real one (the server's pauses are real; the library's time-outs
// are measured on the test clock), so a 20 s time-out takes 2 s.
#include <atomic>

#include "FaultSupport.h"
#include "api/ConnectionState.h"

namespace {

using fault::CStopwatch;
using fault::Lines;

constexpr uint32_t kSpeedUp = 10;

// Real milliseconds for a span of the test clock.
int RealMs(int clockMs) { return clockMs / static_cast<int>(kSpeedUp); }

// Ticks run kSpeedUp times as fast as real time; sleeps return at once
// (they only move the ticks). Puts back the clock it replaced.
class CFastClock final : public Platform::IClock {
 public:
  CFastClock() : m_pPrevious(&Platform::Clock()), m_nStart(RealTick()) { Platform::SetClockForTesting(this); }
  ~CFastClock() override { Platform::SetClockForTesting(m_pPrevious); }

  uint32_t TickCount() override {
    return m_nStart + (RealTick() - m_nStart) * kSpeedUp + static_cast<uint32_t>(m_nSkippedMs.load());
  }
  void Sleep(uint32_t milliseconds) override { m_nSkippedMs += milliseconds; }
  int64_t UnixTime() override { return m_pPrevious->UnixTime(); }
  Platform::LocalTime ToLocalTime(int64_t unixTime) override { return m_pPrevious->ToLocalTime(unixTime); }
  int32_t ZoneOffsetMinutes(int64_t unixTime) override { return m_pPrevious->ZoneOffsetMinutes(unixTime); }

 private:
  static uint32_t RealTick() { return static_cast<uint32_t>(static_cast<uint64_t>(fault::NowSeconds() * 1000)); }

  Platform::IClock* m_pPrevious;
  uint32_t m_nStart;
  std::atomic<uint64_t> m_nSkippedMs{0};
};

void LoginScript(CScriptedServer& server) {
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
}

class HostileTimingTest : public fault::CJobTest {};

TEST_F(HostileTimingTest, LateReplyIsNeverTakenForTheNextCommand) {
  // The server answers RETR 1 after 25 s (a scanning proxy, a stalled
  // link): the command fails at 20 s. The late reply must not become
  // message 2, and message 2 must not be deleted unread.
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("retr 1")
      .Sleep(RealMs(25000))
      .Send("+OK\r\nSubject: one\r\n\r\nmessage one\r\n.\r\n")
      .ExpectLine()  // whatever comes next is recorded
      .Send("+OK\r\n")
      .Hang();
  server.Start();
  {
    CFastClock clock;
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
    EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
    // Every later command of the job fails at once with its line.
    CStopwatch watch;
    EXPECT_EQ(TakeText(RecvPopMailFile(2)), "");
    EXPECT_EQ(DelPopMail(2), 0);
    EXPECT_EQ(TakeText(RecvPopSubject(3)), "");
    EXPECT_EQ(RecvPopCount(), 0);
    EXPECT_LT(watch.Seconds(), 0.5);
    EXPECT_EQ(g_popSucceeded, 0);
    EXPECT_EQ(DisConnectPopServer(), 1);
  }
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ログイン[" + server.Address() + "]...", "メール取得失敗 No.1", "メール取得失敗 No.2",
                   "メール削除失敗 No.2", "サブジェクト取得失敗 No.3", "ステータス取得失敗", "終了..."}));
  EXPECT_EQ(LastTitle(), "失敗");
  // Nothing was sent after the time-out, QUIT neither: the connection is
  // out of step.
  EXPECT_EQ(server.Lines(), (Lines{"user alice", "pass secret", "retr 1"}));
  Lines stored;
  fault::ListFiles(Base() + "/MAIL", "", stored);
  EXPECT_EQ(stored, Lines{});
  ExpectNextReceivingJobWorks();
}

struct TransferCase {
  const char* name;
  size_t pieceBytes;  // the message arrives in pieces of this size
  int pieces;
  int pauseMs;  // test-clock time between pieces (never a silence time-out)
  bool bTaken;
};

void PrintTo(const TransferCase& c, std::ostream* os) { *os << c.name; }

class ReplyDeadlineTest : public HostileTimingTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(ReplyDeadlineTest, DripIsCutARealTransferIsNot) {
  const TransferCase& c = GetParam();
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("retr 1").Send("+OK\r\n\r\n");
  for (int i = 0; i < c.pieces; ++i) server.Sleep(RealMs(c.pauseMs)).Send(std::string(c.pieceBytes - 2, 'x') + "\r\n");
  server.Send(".\r\n").ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();
  std::string text;
  double seconds = 0;
  {
    CFastClock clock;
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
    CStopwatch watch;
    text = TakeText(RecvPopMail(1));
    seconds = watch.Seconds();
    EXPECT_EQ(DisConnectPopServer(), 1);
  }
  if (c.bTaken) {
    EXPECT_EQ(text.size(), c.pieceBytes * c.pieces + 3);
    EXPECT_EQ(LastTitle(), "成功");
  } else {
    EXPECT_EQ(text, "");
    EXPECT_EQ(m_status.Messages().back(), "終了...");
    EXPECT_EQ(m_status.Messages()[m_status.Messages().size() - 2], "メール取得失敗 No.1");
    EXPECT_EQ(LastTitle(), "失敗");
    // Cut at 20 s and 1 s for the few bytes, long before the drip ends.
    EXPECT_LT(seconds, RealMs(25000) / 1000.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, ReplyDeadlineTest,
    ::testing::Values(
        // A byte or two every 15 s, never silent for 20 s: cut at 20 s.
        TransferCase{"Drip", 3, 10, 15000, false},
        // 8 MiB over 32 s: past the 20 s, but every 16 KiB buys a second.
        TransferCase{"SlowButRealTransfer", 512 * 1024, 16, 2000, true}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

}  // namespace
