// The command/reply primitive: chunks, long and split replies, what a
// server sent unasked, a cancel from inside the exchange, and the bounded
// waits.
#include <gtest/gtest.h>

#include <optional>

#include "SessionTestSupport.h"

namespace {

using Sizes = std::vector<size_t>;

// "NOOP xxx...\r\n" of exactly 'length' bytes.
std::string NoopOfLength(size_t length) {
  // The 5 bytes of "NOOP " and the 2 of CRLF count towards the length, so 1024 gives 1017 x's. A
  // length under 7 would wrap around in the subtraction.
  std::string command = "NOOP ";
  command.append(length - command.size() - 2, 'x');
  return command + "\r\n";
}

struct CommandCase {
  const char* name;
  std::string strCommand;
  Steps after;  // the server's part after the opening
  int nResult;  // the reply's code, -1 for none
  std::string strLastReply;
  std::optional<Sizes> sends = {};  // the sizes of the command's sends
  uint32_t nTimeoutMs = 5000;
  std::optional<uint32_t> elapsedMs = {};
  // A reply that did not come whole closes the connection: no QUIT, and
  // the next command fails at once without a byte sent.
  bool bClosed = false;
};

// gtest finds this by argument lookup and shows the case name in failure messages.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class SessionCommandTableTest : public testing::TestWithParam<CommandCase> {};

TEST_P(SessionCommandTableTest, SendsTheCommandAndReadsItsReply) {
  const CommandCase& c = GetParam();
  ForEverySplit(Join({Opening(), c.after, c.bClosed ? Steps{} : Steps{QuitStep()}}), [&](CSessionHarness& h) {
    ASSERT_TRUE(h.Connect().Succeeded());
    h.m_session.SetTimeoutMs(c.nTimeoutMs);
    const size_t sendsBefore = h.m_sendSizes.size();
    const uint32_t before = h.Elapsed();
    const CSmtpResult result = h.m_session.SendCommand(c.strCommand);
    EXPECT_EQ(result.Code(), c.nResult);
    EXPECT_EQ(result.Outcome(), c.nResult < 0    ? SmtpOutcome::kNoReply
                                : c.nResult < 400 ? SmtpOutcome::kSuccess
                                                  : SmtpOutcome::kRefused);
    EXPECT_EQ(result.Reply(), c.strLastReply);
    EXPECT_EQ(h.m_session.LastReply(), c.strLastReply);
    if (c.sends) {
      EXPECT_EQ(Sizes(h.m_sendSizes.begin() + sendsBefore, h.m_sendSizes.end()), *c.sends);
    }
    if (c.elapsedMs) {
      EXPECT_EQ(h.Elapsed() - before, *c.elapsedMs);
    }
    EXPECT_EQ(h.m_session.IsConnected(), !c.bClosed);
    if (c.bClosed) {
      const uint32_t failedAt = h.Elapsed();
      EXPECT_EQ(h.m_session.SendCommand("NOOP\r\n").Code(), -1);
      EXPECT_EQ(h.Elapsed(), failedAt);
      EXPECT_EQ(h.m_session.State(), SmtpState::kFailed);
    }
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
  });
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SessionCommandTableTest,
    testing::Values(
        CommandCase{"Exactly1024BytesIsOneSend", NoopOfLength(1024),
                    {{NoopOfLength(1024), "250 fine\r\n"}}, 250, "250 fine", Sizes{1024}},
        CommandCase{"1025BytesIsTwoPieces", NoopOfLength(1025),
                    {{NoopOfLength(1025), "250 fine\r\n"}}, 250, "250 fine", Sizes{1024, 1}},
        CommandCase{"3000BytesIsThreePieces", NoopOfLength(3000), {{NoopOfLength(3000), "250 fine\r\n"}}, 250,
                    "250 fine", Sizes{1024, 1024, 952}},
        CommandCase{"WhatTheServerSentUnaskedIsDiscardedFirst", "NOOP\r\n",
                    {{"", "250 stray line\r\n"}, {"NOOP\r\n", "252 the real answer\r\n"}}, 252,
                    "252 the real answer"},
        CommandCase{"BytesAfterTheReplyAreNotPartOfIt", "NOOP\r\n",
                    {{"NOOP\r\n", "250-a\r\n250 b\r\n421 stray\r\n"}}, 250, "250-a\r\n250 b"},
        CommandCase{"MultiLineReplyTakesTheCodeOfItsLastLine", "NOOP\r\n",
                    {{"NOOP\r\n", "250-first\r\n550 last\r\n"}}, 550, "250-first\r\n550 last"},
        CommandCase{"ReplyWithoutDigitsIsAFailureNotSuccess", "NOOP\r\n", {{"NOOP\r\n", "OK then\r\n"}}, -1,
                    "OK then", {}, 5000, {}, true},
        CommandCase{"ReplyCutShortKeepsWhatArrived", "NOOP\r\n", {{"NOOP\r\n", "250-half\r\n25"}}, -1,
                    "250-half\r\n25", {}, 2000, 2000, true},
        CommandCase{"SilentServerTimesOutAfterTheSetTime", "NOOP\r\n", {{"NOOP\r\n", ""}}, -1, "", {}, 1000,
                    1000, true}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A host's listener that calls the exchange off (DisConnectSmtpServer from
// inside it) while a long command goes out: the piece under way is the
// last, and the session sends nothing more, QUIT neither.
TEST(SessionCommandTest, CancelInsideTheExchangeStopsAfterThePieceUnderWay) {
  const std::string command = std::string(1022, 'a') + "\r\nNOOP second\r\n";
  const Steps steps = Join({Opening(), {{command.substr(0, 1024), ""}}});
  ForEverySplit(steps, [&](CSessionHarness& h) {
    ASSERT_TRUE(h.Connect().Succeeded());
    const size_t sendsBefore = h.m_sendSizes.size();
    h.m_afterSend = [&](CMemoryChannel&) { h.m_session.CancelExchange(); };
    EXPECT_EQ(Of(h.m_session.SendCommand(command)), NoReply());
    EXPECT_EQ(Sizes(h.m_sendSizes.begin() + sendsBefore, h.m_sendSizes.end()), (Sizes{1024}));
    EXPECT_EQ(h.m_session.State(), SmtpState::kFailed);
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());  // nothing after the first chunk
  });
}

TEST(SessionCommandTest, RepliesLongerThanAnyBufferAreReadWhole) {
  std::string reply;
  for (int i = 0; i < 60; ++i) reply += "250-" + std::string(100, static_cast<char>('a' + i % 26)) + "\r\n";
  reply += "250 end\r\n";
  const Steps steps{{"", "220 hi\r\n"}, {HelloLine("EHLO"), reply}, {"NOOP\r\n", "250 noop ok\r\n"}};
  ForEverySplit(steps, [&](CSessionHarness& h) {
    ASSERT_TRUE(h.Connect().Succeeded());
    EXPECT_EQ(h.m_session.LastReply(), reply.substr(0, reply.size() - 2));
    EXPECT_EQ(Of(h.m_session.SendCommand("NOOP\r\n")), Accepted(250, "250 noop ok"));
  });
}

TEST(SessionCommandTest, ReplyLinesArrivingSlowlyAreNotTakenForTheNextReply) {
  const std::string greeting = "220 hi\r\n";
  const std::string first = "250-first\r\n";
  const std::string second = "250-SIZE 1000\r\n";
  const Steps steps{{"", greeting},
                    {HelloLine("EHLO"), first + second + "250 HELP\r\n"},
                    {"NOOP\r\n", "554 refused\r\n"},
                    QuitStep()};
  ForEverySplit(steps, [&](CSessionHarness& h) {
    // The server pauses before each further line of its EHLO reply.
    h.m_silences = {{greeting.size() + first.size(), 150}, {greeting.size() + first.size() + second.size(), 150}};
    ASSERT_TRUE(h.Connect().Succeeded());
    EXPECT_EQ(h.m_session.LastReply(), "250-first\r\n250-SIZE 1000\r\n250 HELP");
    EXPECT_EQ(h.Elapsed(), 300u);
    EXPECT_EQ(Of(h.m_session.SendCommand("NOOP\r\n")), Refused(554, "554 refused"));
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
  });
}

TEST(SessionCommandTest, ABrokenConnectionMidCommandStopsAtTheFailedPiece) {
  const std::string command = NoopOfLength(3000);
  CSessionHarness h(Join({Opening(), {{command, "250 fine\r\n"}}}), {});
  ASSERT_TRUE(h.Connect().Succeeded());
  CMemoryChannel& channel = h.Channel();
  channel.m_onSend = [](CMemoryChannel& c) { c.m_bFailSends = true; };  // only one more piece gets through
  EXPECT_EQ(Of(h.m_session.SendCommand(command)), NoReply());
  EXPECT_EQ(channel.m_strSent, ClientBytes(Opening()) + command.substr(0, 1024));
  EXPECT_EQ(h.m_session.State(), SmtpState::kFailed);
}

TEST(SessionCommandTest, NoConnectionGivesNoReply) {
  CSmtpSession session;
  EXPECT_EQ(Of(session.SendCommand("NOOP\r\n")), NoReply());
  EXPECT_EQ(Of(session.ReadGreeting()), NoReply());
  EXPECT_EQ(session.State(), SmtpState::kDisconnected);
}

// A server that never stops talking: every read finds more. What the
// client sends goes into the test's string: the session may close and
// destroy the channel before the test looks.
class CFloodChannel final : public IChannel {
 public:
  CFloodChannel(CFakeClock& clock, std::string& sent) : m_strSent(sent), m_clock(clock) {}
  bool Send(std::string_view data, uint32_t, bool) override {
    m_strSent.append(data);
    return true;
  }
  ChannelStatus Read(std::string& into, size_t, uint32_t) override {
    // Each read moves the fake clock on by 10 ms. Without this, time would stand still and the
    // session could never reach its timeout.
    m_clock.Advance(10);
    into += "250 more\r\n";
    return ChannelStatus::kData;
  }
  void Close() override {}
  bool IsOpen() const override { return true; }

  std::string& m_strSent;

 private:
  CFakeClock& m_clock;
};

TEST(SessionCommandTest, ServerThatNeverStopsSendingIsGivenUpOnAfterTheTimeOut) {
  CSessionHarness h(Opening(), {});
  ASSERT_TRUE(h.Connect().Succeeded());
  std::string sent;
  auto flood = std::make_unique<CFloodChannel>(h.m_clock, sent);
  std::unique_ptr<IChannel> old = h.m_session.SwapChannel(std::move(flood));
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(old->IsOpen());  // handed back as it was
  const uint32_t before = h.Elapsed();
  EXPECT_EQ(h.m_session.SendCommand("NOOP\r\n").Outcome(), SmtpOutcome::kNoReply);
  EXPECT_GE(h.Elapsed() - before, 5000u);
  EXPECT_LT(h.Elapsed() - before, 5100u);
  EXPECT_EQ(sent, "");  // the command never went out into the flood
  EXPECT_EQ(h.m_session.State(), SmtpState::kFailed);  // so no QUIT into the flood on the way out
  h.m_session.Close();
  EXPECT_EQ(sent, "");
}

TEST(SessionCommandTest, SwappedChannelCarriesTheRestOfTheDialogue) {
  CSessionHarness h(Opening(), {});
  ASSERT_TRUE(h.Connect().Succeeded());
  CMemoryChannel second({{"NOOP\r\n", "250 over the new channel\r\n"}, QuitStep()});
  std::unique_ptr<IChannel> old = h.m_session.SwapChannel(std::make_unique<CBorrowedChannel>(second));
  EXPECT_EQ(Of(h.m_session.SendCommand("NOOP\r\n")), Accepted(250, "250 over the new channel"));
  h.m_session.Close();
  EXPECT_EQ(second.m_strSent, "NOOP\r\nQUIT\r\n");
  EXPECT_FALSE(second.IsOpen());
  EXPECT_TRUE(old->IsOpen());  // the old one is the caller's now
  h.ExpectFollowed(h.Channel());
}

}  // namespace
