// Connecting, the greeting, EHLO/HELO and QUIT, against transcripts; the
// connection itself only where a real socket is the point.
#include <gtest/gtest.h>

#include <optional>

#include "SessionTestSupport.h"
#include "common/ByteOrder.h"
#include "support/ScriptedServer.h"

namespace {

using Calls = std::vector<HookCall>;

// Each row pairs a scripted server with the state the session must end up in. The test replays the
// steps on a fresh harness for each way of cutting the server's bytes into reads, so a row may
// only expect what holds wherever a reply is split. Fields are filled by position, and a row can
// stop early because the trailing ones have defaults that mean "not checked" or "not used".
struct OpeningCase {
  const char* name;
  Steps steps;
  int nConnect;      // what Connect returns
  int nReady;        // m_bReady afterwards
  int nExtended;     // m_bExtended afterwards
  Calls calls;       // warnings and errors
  // Left empty, the last reply is not compared; "" is a real expectation, that no reply text was
  // kept.
  std::optional<std::string> lastReply = {};
  // Runs before Connect, once for each split, because each split gets a new session.
  std::function<void(CSmtpSession&)> setup = nullptr;
  bool bServerCloses = false;
  std::optional<uint32_t> elapsedMs = {};  // on the test clock, when it matters
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be shown as
// raw bytes.
void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class SessionOpeningTableTest : public testing::TestWithParam<OpeningCase> {};

TEST_P(SessionOpeningTableTest, FollowsTheTranscript) {
  const OpeningCase& c = GetParam();
  // EhloAccepted has 45 server bytes (16 + 20 + 9), so it runs 46 times: unsplit, byte by byte,
  // and split at offsets 1 to 44.
  ForEverySplit(c.steps, [&](CSessionHarness& h) {
    h.m_bServerCloses = c.bServerCloses;
    // Each empty wait moves the clock by at most 7 s. A 30 s limit must therefore be used up as 7
    // + 7 + 7 + 7 + 2; giving up after the first empty wait would end at 7000 ms, and restarting
    // the limit would overshoot 30000.
    h.m_nWaitSliceMs = 7000;  // the session must go on waiting for the rest
    if (c.setup) c.setup(h.m_session);
    EXPECT_EQ(h.Connect(), c.nConnect);
    EXPECT_EQ(h.m_session.m_bReady, c.nReady);
    EXPECT_EQ(h.m_session.m_bExtended, c.nExtended);
    // A failed opening must also leave the channel closed, not just return 0.
    EXPECT_EQ(h.m_session.IsConnected(), c.nConnect == 1);
    EXPECT_EQ(h.m_session.m_calls, c.calls);
    if (c.lastReply) {
      EXPECT_EQ(h.m_session.m_strLastReply, *c.lastReply);
    }
    if (c.elapsedMs) {
      EXPECT_EQ(h.Elapsed(), *c.elapsedMs);
    }
    // For a ready session this sends the QUIT that ends the transcript. Rows that fail have no
    // QUIT step, so there any byte sent here breaks ExpectFollowed below.
    h.m_session.Close();
    h.m_session.Close();  // already closed: nothing more is sent
    EXPECT_FALSE(h.m_session.IsConnected());
    h.ExpectFollowed(h.Channel());
  });
}

// In the calls, -1 stands where no usable reply code arrived, with whatever text was received. The
// NUL row passes the length 11 explicitly, since a plain C string would stop at "554 no" and never
// send the bytes after it.
INSTANTIATE_TEST_SUITE_P(
    Openings, SessionOpeningTableTest,
    testing::Values(
        OpeningCase{"EhloAccepted", Join({Opening(), {QuitStep()}}), 1, 1, 1, {}, "250-test\r\n250 HELP"},
        OpeningCase{"EhloRefusedFallsBackToHeloWithoutLogin",
                    {{"", "220 old server\r\n"},
                     {HelloLine("EHLO"), "502 command not implemented\r\n"},
                     {HelloLine("HELO"), "250 hello\r\n"},
                     QuitStep()},
                    1, 1, 0, {}, "250 hello",
                    // HELO servers are never asked for AUTH LOGIN.
                    [](CSmtpSession& s) {
                      // With credentials set, an attempt to log in would add bytes the transcript
                      // doesn't have, and ExpectFollowed would fail.
                      s.m_strUser = "alice";
                      s.m_strPassword = "secret";
                    }},
        OpeningCase{"HeloFirstWhenEhloIsSwitchedOff",
                    {{"", "220 hi\r\n"}, {HelloLine("HELO"), "250 hello\r\n"}, QuitStep()}, 1, 1, 0, {}, {},
                    [](CSmtpSession& s) { s.m_bUseEhlo = 0; }},
        OpeningCase{"EhloAndHeloRefusedFailsWithoutQuit",
                    {{"", "220 hi\r\n"}, {HelloLine("EHLO"), "500 no\r\n"}, {HelloLine("HELO"), "501 still no\r\n"}},
                    0, 0, 0, {{"error", 501, "501 still no"}}, "501 still no"},
        OpeningCase{"SilentEhloStillGetsHeloOnTheSameConnection",
                    {{"", "220 hi\r\n"}, {HelloLine("EHLO"), ""}, {HelloLine("HELO"), "250 hello\r\n"}, QuitStep()},
                    1, 1, 0, {}, {}, [](CSmtpSession& s) { s.m_nTimeout = 1; }, false, 1000},
        OpeningCase{"GreetingRefused", {{"", "554 no service here\r\n"}}, 0, 0, 0,
                    {{"error", 554, "554 no service here"}}, "554 no service here", nullptr, true},
        OpeningCase{"GreetingMultiLineRefusal", {{"", "554-go away\r\n554 really\r\n"}}, 0, 0, 0,
                    {{"error", 554, "554-go away\r\n554 really"}}, "554-go away\r\n554 really", nullptr, true},
        OpeningCase{"GreetingClosedMidReply", {{"", "220 half a gree"}}, 0, 0, 0, {{"error", -1, "220 half a gree"}},
                    "220 half a gree", nullptr, true},
        OpeningCase{"GreetingNotAReply", {{"", "hello there\r\n"}}, 0, 0, 0, {{"error", -1, "hello there"}},
                    "hello there", nullptr, true},
        OpeningCase{"GreetingWithNulKeepsTheTextBeforeIt", {{"", std::string("554 no\0pe\r\n", 11)}}, 0, 0, 0,
                    {{"error", 554, "554 no"}}, "554 no", nullptr, true},
        OpeningCase{"ClosedAtOnce", {}, 0, 0, 0, {{"error", -1, ""}}, "", nullptr, true},
        // The default time-out, measured on the test clock.
        OpeningCase{"GreetingThatNeverComesTimesOutAfterThirtySeconds", {}, 0, 0, 0, {{"error", -1, ""}}, "",
                    [](CSmtpSession& s) { s.m_nTimeout = 30; }, false, 30000}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

TEST(SessionOpeningTest, StartsClosedWithThirtySecondsAndTheServicesPort) {
  CSmtpSession session;
  EXPECT_EQ(session.m_bUseEhlo, 1);
  EXPECT_EQ(session.m_nTimeout, 30u);
  EXPECT_EQ(Common::NetworkToHost16(session.m_nPort), 25);  // netbase lists smtp as 25/tcp
  // Network byte order: the most significant byte first in memory.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&session.m_nPort);
  // 25 is 0x0019, so the high byte 0 comes first whatever the host; a value left in little-endian
  // host order would put 25 here.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 25);
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(session.m_bReady, 0);
  EXPECT_EQ(session.Quit(), 0);  // not ready: nothing to say
}

struct PortCase {
  const char* name;
  // Values from 1 to 65535 are used as given; anything else falls back to m_nPort.
  int nPortArgument;
  uint16_t nDefaultPort;  // m_nPort, in host order here
  uint32_t nTimeout;
  int nOpenedPort;
  // Seconds times 1000, limited to 0x7FFFFFFF. 0xFFFFFFFF seconds would wrap to 4294966296 in 32
  // bits.
  uint32_t nOpenedTimeoutMs;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class SessionPortTest : public testing::TestWithParam<PortCase> {};

TEST_P(SessionPortTest, OpensThePortAndTimeLimitAsked) {
  const PortCase& c = GetParam();
  // One unsplit run is enough, as only the connector's arguments are under test. The QUIT step is
  // there for the harness's end, when the ready session is destroyed.
  CSessionHarness h(Join({Opening(), {QuitStep()}}), {});
  // m_nPort is kept in network order, while the connector is handed host order.
  h.m_session.m_nPort = Common::HostToNetwork16(c.nDefaultPort);
  h.m_session.m_nTimeout = c.nTimeout;
  // Calls the session directly because the harness's own Connect always passes port 25.
  ASSERT_EQ(h.m_session.Connect("mail.example.com", c.nPortArgument), 1);
  ASSERT_EQ(h.m_opened.size(), 1u);
  EXPECT_EQ(h.m_opened[0].strHost, "mail.example.com");
  EXPECT_EQ(h.m_opened[0].nPort, c.nOpenedPort);
  EXPECT_EQ(h.m_opened[0].nTimeoutMs, c.nOpenedTimeoutMs);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, SessionPortTest,
    testing::Values(PortCase{"GivenPort", 2525, 25, 30, 2525, 30000},
                    PortCase{"ZeroTakesTheDefault", 0, 587, 30, 587, 30000},
                    PortCase{"NegativeTakesTheDefault", -1, 587, 30, 587, 30000},
                    PortCase{"OutOfRangeTakesTheDefault", 65536, 2525, 30, 2525, 30000},
                    PortCase{"HighestPort", 65535, 25, 30, 65535, 30000},
                    // Seconds so large that the milliseconds would wrap are capped.
                    PortCase{"HugeTimeoutIsCapped", 25, 25, 0xFFFFFFFFu, 25, 0x7FFFFFFFu}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST(SessionOpeningTest, NobodyAtTheAddressFailsWithoutHooks) {
  CSessionHarness h(Opening(), {});
  // The connector then returns null and adds no channel, so h.Channel() can't be used in this
  // test.
  h.m_bRefuse = true;
  EXPECT_EQ(h.Connect(), 0);
  EXPECT_TRUE(h.m_session.m_calls.empty());
  EXPECT_TRUE(h.m_session.m_replies.empty());
  EXPECT_FALSE(h.m_session.IsConnected());
  EXPECT_EQ(h.m_session.SendCommand("NOOP\r\n"), -1);
}

// The default connector over a real socket.
TEST(SessionOpeningTest, UnreachableServerOrUnknownNameFailsWithoutHooks) {
  // The .invalid domain is reserved and never resolves, so the second target fails at the name
  // lookup and the first at the connection.
  for (const std::pair<std::string, int>& target :
       {std::pair<std::string, int>{"127.0.0.1", CScriptedServer::UnusedPort()},
        std::pair<std::string, int>{"no-such-host.invalid", 25}}) {
    CRecordingSession session;
    EXPECT_EQ(session.Connect(target.first, target.second), 0) << target.first;
    EXPECT_TRUE(session.m_calls.empty()) << target.first;
    EXPECT_FALSE(session.IsConnected());
  }
}

TEST(SessionOpeningTest, DefaultConnectorTalksOverASocket) {
  const std::string ehlo = HelloLine("EHLO");
  CScriptedServer server;
  // The line is expected without its CRLF, so the last two characters are cut off.
  server.Send("220 test ESMTP\r\n").ExpectLine(ehlo.substr(0, ehlo.size() - 2));
  server.Send("250-test\r\n250 HELP\r\n").ExpectLine("QUIT").Send("221 bye\r\n");
  server.Start();
  {
    // The inner scope ends the session before WaitFinished; otherwise the server would still be
    // waiting for QUIT.
    CSmtpSession session;
    ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
    EXPECT_EQ(session.m_bExtended, 1);
  }  // destroying a ready session says QUIT
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

TEST(SessionOpeningTest, RepliesAreReportedWithTheirCommands) {
  ForEverySplit(Join({Opening(), {QuitStep()}}), [](CSessionHarness& h) {
    ASSERT_EQ(h.Connect(), 1);
    h.m_session.Close();
    EXPECT_EQ(h.m_session.m_replies,
              (Calls{{"reply", 220, "(none)"}, {"reply", 250, HelloLine("EHLO")}, {"reply", 221, "QUIT\r\n"}}));
  });
}

TEST(SessionOpeningTest, ReconnectingSaysQuitOnTheOldConnectionFirst) {
  CSessionHarness h(Join({Opening(), {QuitStep()}}), {});
  ASSERT_EQ(h.Connect(), 1);
  ASSERT_EQ(h.Connect(), 1);
  ASSERT_EQ(h.m_connections.size(), 2u);
  EXPECT_FALSE(h.m_connections[0]->IsOpen());
  // Checked before Close, so the QUIT found here can only come from the second Connect.
  h.ExpectFollowed(*h.m_connections[0]);
  h.m_session.Close();
  EXPECT_FALSE(h.m_connections[1]->IsOpen());
  h.ExpectFollowed(*h.m_connections[1]);
}

TEST(SessionOpeningTest, DestroyingAReadySessionSaysQuit) {
  auto h = std::make_unique<CSessionHarness>(Join({Opening(), {QuitStep()}}), Split{});
  ASSERT_EQ(h->Connect(), 1);
  // Keep the transcript past the session's end.
  std::unique_ptr<CMemoryChannel> channel = std::move(h->m_connections[0]);
  // The session's borrowed channel refers to the object, not to the moved pointer, so it can still
  // send QUIT. The harness destroys its session first, while the clock and send records the
  // channel's callbacks use still exist.
  h.reset();
  EXPECT_EQ(channel->m_strSent, ClientBytes(Join({Opening(), {QuitStep()}})));
  EXPECT_FALSE(channel->IsOpen());
}

TEST(SessionOpeningTest, QuitRefusedIsReportedAndTheSessionIsNoLongerReady) {
  ForEverySplit(Join({Opening(), {{"QUIT\r\n", "500 what\r\n"}}}), [](CSessionHarness& h) {
    ASSERT_EQ(h.Connect(), 1);
    // Quit hands back the refusing reply's code, and the same reply reaches the error hook.
    EXPECT_EQ(h.m_session.Quit(), 500);
    EXPECT_EQ(h.m_session.m_bReady, 0);
    EXPECT_EQ(h.m_session.m_calls, (Calls{{"error", 500, "500 what"}}));
    h.m_session.Close();  // not ready: no second QUIT
    h.ExpectFollowed(h.Channel());
  });
}

TEST(SessionOpeningTest, QuitUnansweredClearsReady) {
  ForEverySplit(Join({Opening(), {{"QUIT\r\n", ""}}}), [](CSessionHarness& h) {
    ASSERT_EQ(h.Connect(), 1);
    // The empty reply means the server stays silent; the wait passes on the test clock, so no real
    // time is spent.
    EXPECT_EQ(h.m_session.Quit(), -1);
    EXPECT_EQ(h.m_session.m_bReady, 0);
    EXPECT_EQ(h.m_session.m_calls, (Calls{{"error", -1, ""}}));
  });
}

}  // namespace
