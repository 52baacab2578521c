// Connecting, the greeting, EHLO/HELO and QUIT, against transcripts; the
// connection itself only where a real socket is the point.
#include <gtest/gtest.h>

#include <optional>

#include "SessionTestSupport.h"
#include "support/ScriptedServer.h"

namespace {

// Runs scripted SMTP conversations through a session and checks both what it reports and the exact
// bytes it sends. The first table covers greeting, EHLO, HELO and closing, the second the port and
// time limit handed to the connector, and single tests cover QUIT, reconnecting, destruction and
// real sockets. In the transcript tests the harness takes the place of the connector, keeps each
// connection it opened and, after the session has closed, compares the client's side with the
// steps. Options have to be set before Connect, and the comparison has to come after Close,
// because QUIT belongs to the transcript.
struct OpeningCase {
  const char* name;
  Steps steps;
  int nConnect;      // 1: Connect succeeds
  int nReady;        // ready afterwards
  int nExtended;     // EHLO taken
  // Left empty, only success or failure is checked, not the outcome's code and text.
  std::optional<Outcome> failure;  // what a failed Connect tells
  // Unset skips the check, while an empty string demands an empty reply, as in ClosedAtOnce.
  std::optional<std::string> lastReply = {};
  std::function<void(CSmtpSession&)> setup = nullptr;
  bool bServerCloses = false;
  std::optional<uint32_t> elapsedMs = {};  // on the test clock, when it matters
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class SessionOpeningTableTest : public testing::TestWithParam<OpeningCase> {};

TEST_P(SessionOpeningTableTest, FollowsTheTranscript) {
  const OpeningCase& c = GetParam();
  ForEverySplit(c.steps, [&](CSessionHarness& h) {
    h.m_bServerCloses = c.bServerCloses;
    h.m_nWaitSliceMs = 7000;  // the session must go on waiting for the rest
    if (c.setup) c.setup(h.m_session);
    const CSmtpResult result = h.Connect();
    EXPECT_EQ(result.Succeeded(), c.nConnect == 1);
    if (c.failure) {
      EXPECT_EQ(Of(result), *c.failure);
    }
    // Ready and extended are separate: a session that fell back to HELO is ready but not extended.
    EXPECT_EQ(h.m_session.IsReady(), c.nReady == 1);
    EXPECT_EQ(h.m_session.IsExtended(), c.nExtended == 1);
    EXPECT_EQ(h.m_session.IsConnected(), c.nConnect == 1);
    if (c.lastReply) {
      EXPECT_EQ(h.m_session.LastReply(), *c.lastReply);
    }
    // The time must come out exact although waits are cut into slices. For 30000 ms, four slices
    // of 7000 reach 28000, so the last wait may take only the remaining 2000. For 1000 ms, the
    // limit is shorter than a single slice.
    if (c.elapsedMs) {
      EXPECT_EQ(h.Elapsed(), *c.elapsedMs);
    }
    h.m_session.Close();
    h.m_session.Close();  // already closed: nothing more is sent
    EXPECT_FALSE(h.m_session.IsConnected());
    // Checked after both calls to Close, so a missing QUIT shows as well as a second one. Rows
    // whose Connect fails list no QUIT step, since a session that never became ready must not send
    // one.
    h.ExpectFollowed(h.Channel());
  });
}

// Multi-line replies are expected with their inner line breaks but without the last one. The HELO
// fallback row sets credentials although its steps hold no AUTH, so an attempted login would
// depart from the transcript. In the silent EHLO row the one time-out of 1000 ms is spent on EHLO,
// and HELO must then still be sent and answered without further time passing. The NUL row gives
// its length, 11, because a string built from the bare literal would end after "554 no".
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
                    [](CSmtpSession& s) { s.SetCredentials("alice", "secret"); }},
        OpeningCase{"HeloFirstWhenEhloIsSwitchedOff",
                    {{"", "220 hi\r\n"}, {HelloLine("HELO"), "250 hello\r\n"}, QuitStep()}, 1, 1, 0, {}, {},
                    [](CSmtpSession& s) { s.SetUseEhlo(false); }},
        OpeningCase{"EhloAndHeloRefusedFailsWithoutQuit",
                    {{"", "220 hi\r\n"}, {HelloLine("EHLO"), "500 no\r\n"}, {HelloLine("HELO"), "501 still no\r\n"}},
                    0, 0, 0, Refused(501, "501 still no"), "501 still no"},
        OpeningCase{"SilentEhloStillGetsHeloOnTheSameConnection",
                    {{"", "220 hi\r\n"}, {HelloLine("EHLO"), ""}, {HelloLine("HELO"), "250 hello\r\n"}, QuitStep()},
                    1, 1, 0, {}, {}, [](CSmtpSession& s) { s.SetTimeoutMs(1000); }, false, 1000},
        OpeningCase{"GreetingRefused", {{"", "554 no service here\r\n"}}, 0, 0, 0,
                    Refused(554, "554 no service here"), "554 no service here", nullptr, true},
        OpeningCase{"GreetingMultiLineRefusal", {{"", "554-go away\r\n554 really\r\n"}}, 0, 0, 0,
                    Refused(554, "554-go away\r\n554 really"), "554-go away\r\n554 really", nullptr, true},
        OpeningCase{"GreetingClosedMidReply", {{"", "220 half a gree"}}, 0, 0, 0, NoReply("220 half a gree"),
                    "220 half a gree", nullptr, true},
        OpeningCase{"GreetingNotAReply", {{"", "hello there\r\n"}}, 0, 0, 0, NoReply("hello there"),
                    "hello there", nullptr, true},
        OpeningCase{"GreetingWithNulKeepsTheTextBeforeIt", {{"", std::string("554 no\0pe\r\n", 11)}}, 0, 0, 0,
                    Refused(554, "554 no"), "554 no", nullptr, true},
        OpeningCase{"ClosedAtOnce", {}, 0, 0, 0, NoReply(), "", nullptr, true},
        // The default time-out, measured on the test clock.
        OpeningCase{"GreetingThatNeverComesTimesOutAfterThirtySeconds", {}, 0, 0, 0, NoReply(), "",
                    [](CSmtpSession& s) { s.SetTimeoutMs(30000); }, false, 30000}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

TEST(SessionOpeningTest, StartsClosedWithThirtySecondsAndTheServicesPort) {
  CSmtpSession session;
  EXPECT_EQ(session.TimeoutMs(), 30000u);
  EXPECT_EQ(session.DefaultPort(), 25);  // netbase lists smtp as 25/tcp
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(session.State(), SmtpState::kDisconnected);
  EXPECT_TRUE(session.Quit().Succeeded());  // not ready: nothing to say
}

struct PortCase {
  const char* name;
  // An int rather than a 16-bit port, so that -1 and 65536 reach Connect unchanged.
  int nPortArgument;
  uint16_t nDefaultPort;
  uint32_t nTimeoutMs;
  int nOpenedPort;
  uint32_t nOpenedTimeoutMs;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class SessionPortTest : public testing::TestWithParam<PortCase> {};

TEST_P(SessionPortTest, OpensThePortAndTimeLimitAsked) {
  const PortCase& c = GetParam();
  // The QUIT step is used when the harness goes out of scope and its ready session is destroyed.
  CSessionHarness h(Join({Opening(), {QuitStep()}}), {});
  h.m_session.SetDefaultPort(c.nDefaultPort);
  h.m_session.SetTimeoutMs(c.nTimeoutMs);
  ASSERT_TRUE(h.m_session.Connect("mail.example.com", c.nPortArgument).Succeeded());
  // Stops the test here if nothing was opened, since the lines below index the first entry.
  ASSERT_EQ(h.m_opened.size(), 1u);
  EXPECT_EQ(h.m_opened[0].strHost, "mail.example.com");
  EXPECT_EQ(h.m_opened[0].nPort, c.nOpenedPort);
  EXPECT_EQ(h.m_opened[0].nTimeoutMs, c.nOpenedTimeoutMs);
}

// Ports 1 to 65535 are taken as given, and anything else gives way to the default. The range has
// to be checked before narrowing: 65536 cut to 16 bits would be 0. The time limit is capped at
// 0x7FFFFFFF, half the range of its 32-bit type.
INSTANTIATE_TEST_SUITE_P(
    Ports, SessionPortTest,
    testing::Values(PortCase{"GivenPort", 2525, 25, 30000, 2525, 30000},
                    PortCase{"ZeroTakesTheDefault", 0, 587, 30000, 587, 30000},
                    PortCase{"NegativeTakesTheDefault", -1, 587, 30000, 587, 30000},
                    PortCase{"OutOfRangeTakesTheDefault", 65536, 2525, 30000, 2525, 30000},
                    PortCase{"HighestPort", 65535, 25, 30000, 65535, 30000},
                    // A time-out the clock's arithmetic would wrap is capped.
                    PortCase{"HugeTimeoutIsCapped", 25, 25, 0xFFFFFFFFu, 25, 0x7FFFFFFFu}),
    [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

TEST(SessionOpeningTest, NobodyAtTheAddressFailsWithoutAReply) {
  CSessionHarness h(Opening(), {});
  h.m_bRefuse = true;
  EXPECT_EQ(Of(h.Connect()), NoReply());
  EXPECT_EQ(h.m_session.State(), SmtpState::kFailed);
  EXPECT_FALSE(h.m_session.IsConnected());
  // A command on a failed session reports the same outcome as a missing reply, so callers need no
  // separate check for a lost connection.
  EXPECT_EQ(Of(h.m_session.SendCommand("NOOP\r\n")), NoReply());
}

// The default connector over a real socket.
TEST(SessionOpeningTest, UnreachableServerOrUnknownNameFailsWithoutAReply) {
  // One target has an address but no listener, the other fails earlier, at name lookup, because
  // names under .invalid never resolve. Both must look alike to the caller.
  for (const std::pair<std::string, int>& target :
       {std::pair<std::string, int>{"127.0.0.1", CScriptedServer::UnusedPort()},
        std::pair<std::string, int>{"no-such-host.invalid", 25}}) {
    CSmtpSession session;
    session.SetTimeoutMs(5000);
    EXPECT_EQ(Of(session.Connect(target.first, target.second)), NoReply()) << target.first;
    EXPECT_FALSE(session.IsConnected());
  }
}

TEST(SessionOpeningTest, DefaultConnectorTalksOverASocket) {
  // A real connection has a local address, the greeting's last resort.
  const std::string ehlo = "EHLO " + MachineHelloName("127.0.0.1") + "\r\n";
  CScriptedServer server;
  // ExpectLine is given lines without their ending, so the two bytes of the line break are cut
  // off. The whole script is queued before Start.
  server.Send("220 test ESMTP\r\n").ExpectLine(ehlo.substr(0, ehlo.size() - 2));
  server.Send("250-test\r\n250 HELP\r\n").ExpectLine("QUIT").Send("221 bye\r\n");
  server.Start();
  {
    // The inner scope ends the session before the wait below, as the server's script finishes only
    // after QUIT.
    CSmtpSession session;
    ASSERT_TRUE(session.Connect("127.0.0.1", server.Port()).Succeeded());
    EXPECT_TRUE(session.IsExtended());
  }  // destroying a ready session says QUIT
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

// Both connections follow the same transcript. The second Connect must finish the first one, QUIT
// included, without an explicit Close in between.
TEST(SessionOpeningTest, ReconnectingSaysQuitOnTheOldConnectionFirst) {
  CSessionHarness h(Join({Opening(), {QuitStep()}}), {});
  ASSERT_TRUE(h.Connect().Succeeded());
  ASSERT_TRUE(h.Connect().Succeeded());
  ASSERT_EQ(h.m_connections.size(), 2u);
  EXPECT_FALSE(h.m_connections[0]->IsOpen());
  h.ExpectFollowed(*h.m_connections[0]);
  h.m_session.Close();
  EXPECT_FALSE(h.m_connections[1]->IsOpen());
  h.ExpectFollowed(*h.m_connections[1]);
}

TEST(SessionOpeningTest, DestroyingAReadySessionSaysQuit) {
  auto h = std::make_unique<CSessionHarness>(Join({Opening(), {QuitStep()}}), Split{});
  ASSERT_TRUE(h->Connect().Succeeded());
  // Keep the transcript past the session's end.
  std::unique_ptr<CMemoryChannel> channel = std::move(h->m_connections[0]);
  // Destroys the session together with the harness. The channel was moved out beforehand, so it
  // outlives them, and its bytes are compared directly because the harness's own check is gone.
  h.reset();
  EXPECT_EQ(channel->m_strSent, ClientBytes(Join({Opening(), {QuitStep()}})));
  EXPECT_FALSE(channel->IsOpen());
}

TEST(SessionOpeningTest, QuitRefusedIsReportedAndTheSessionIsNoLongerReady) {
  ForEverySplit(Join({Opening(), {{"QUIT\r\n", "500 what\r\n"}}}), [](CSessionHarness& h) {
    ASSERT_TRUE(h.Connect().Succeeded());
    // The refusal reaches the caller, yet the session still counts as finished: readiness is
    // dropped whatever the server answers.
    EXPECT_EQ(Of(h.m_session.Quit()), Refused(500, "500 what"));
    EXPECT_FALSE(h.m_session.IsReady());
    h.m_session.Close();  // not ready: no second QUIT
    h.ExpectFollowed(h.Channel());
  });
}

// The empty reply stands for a silent server, so Quit has to give up by itself and still clear
// readiness.
TEST(SessionOpeningTest, QuitUnansweredClearsReady) {
  ForEverySplit(Join({Opening(), {{"QUIT\r\n", ""}}}), [](CSessionHarness& h) {
    ASSERT_TRUE(h.Connect().Succeeded());
    EXPECT_EQ(Of(h.m_session.Quit()), NoReply());
    EXPECT_FALSE(h.m_session.IsReady());
  });
}

}  // namespace
