// Connecting, the greeting, EHLO/HELO and QUIT against scripted servers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <thread>

#include "RecordingSession.h"
#include "SessionTestSupport.h"
#include "platform/Clock.h"
#include "support/InstantSleepClock.h"

namespace {

using Lines = std::vector<std::string>;

TEST(SessionOpeningTest, StartsClosedWithThirtySecondsAndTheServicesPort) {
  CSmtpSession session;
  EXPECT_EQ(session.m_bUseEhlo, 1);
  EXPECT_EQ(session.m_nTimeout, 30u);
  EXPECT_EQ(ntohs(session.m_nPort), 25);  // netbase lists smtp as 25/tcp
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(session.m_bReady, 0);
  EXPECT_EQ(session.Quit(), 0);  // not ready: nothing to say
}

TEST(SessionOpeningTest, EhloAcceptedMakesTheSessionReadyAndExtended) {
  CScriptedServer server;
  ScriptQuit(ScriptOpening(server));
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_bReady, 1);
  EXPECT_EQ(session.m_bExtended, 1);
  EXPECT_EQ(session.m_strLastReply, "250-test\r\n250 HELP");
  EXPECT_EQ(session.m_replies,
            (std::vector<HookCall>{{"reply", 220, "(none)"}, {"reply", 250, HelloLine("EHLO") + "\r\n"}}));

  session.Close();
  session.Close();  // already closed: nothing more is sent
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), "QUIT"}));
  EXPECT_TRUE(server.Errors().empty());
  EXPECT_TRUE(session.m_calls.empty());
  EXPECT_FALSE(session.IsConnected());
}

TEST(SessionOpeningTest, EhloRefusedFallsBackToHeloWithoutLogin) {
  CScriptedServer server;
  server.Send("220 old server\r\n")
      .ExpectLine(HelloLine("EHLO"))
      .Send("502 command not implemented\r\n")
      .ExpectLine(HelloLine("HELO"))
      .Send("250 hello\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_strUser = "alice";  // HELO servers are never asked for AUTH LOGIN
  session.m_strPassword = "secret";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_bReady, 1);
  EXPECT_EQ(session.m_bExtended, 0);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), HelloLine("HELO"), "QUIT"}));
  EXPECT_TRUE(session.m_calls.empty());
}

TEST(SessionOpeningTest, HeloFirstWhenEhloIsSwitchedOff) {
  CScriptedServer server;
  server.Send("220 hi\r\n").ExpectLine(HelloLine("HELO")).Send("250 hello\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_bUseEhlo = 0;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("HELO"), "QUIT"}));
}

TEST(SessionOpeningTest, EhloAndHeloRefusedFailsWithoutQuit) {
  CScriptedServer server;
  server.Send("220 hi\r\n")
      .ExpectLine(HelloLine("EHLO"))
      .Send("500 no\r\n")
      .ExpectLine(HelloLine("HELO"))
      .Send("501 still no\r\n")
      .ExpectLine();  // the client's next line, if any: there must be none
  server.Start();

  CRecordingSession session;
  EXPECT_EQ(session.Connect("127.0.0.1", server.Port()), 0);
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", 501, "501 still no"}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), HelloLine("HELO")}));
}

TEST(SessionOpeningTest, SilentEhloStillGetsHeloOnTheSameConnection) {
  CScriptedServer server;
  server.Send("220 hi\r\n").ExpectLine(HelloLine("EHLO")).ExpectLine(HelloLine("HELO")).Send("250 hello\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_nTimeout = 1;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_bExtended, 0);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), HelloLine("HELO"), "QUIT"}));
}

struct GreetingCase {
  const char* name;
  std::string strGreeting;  // what the server sends before closing
  int nCode;                // what OnError receives
  std::string strText;
};

class SessionGreetingTest : public testing::TestWithParam<GreetingCase> {};

TEST_P(SessionGreetingTest, AnythingButTwoTwentyFailsTheConnect) {
  const GreetingCase& c = GetParam();
  CScriptedServer server;
  server.Send(c.strGreeting).Close();
  server.Start();

  CRecordingSession session;
  EXPECT_EQ(session.Connect("127.0.0.1", server.Port()), 0);
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", c.nCode, c.strText}}));
  EXPECT_EQ(session.m_strLastReply, c.strText);
}

INSTANTIATE_TEST_SUITE_P(
    Greetings, SessionGreetingTest,
    testing::Values(GreetingCase{"Refused", "554 no service here\r\n", 554, "554 no service here"},
                    GreetingCase{"MultiLineRefusal", "554-go away\r\n554 really\r\n", 554, "554-go away\r\n554 really"},
                    GreetingCase{"ClosedMidReply", "220 half a gree", -1, "220 half a gree"},
                    GreetingCase{"NotAReply", "hello there\r\n", -1, "hello there"},
                    GreetingCase{"ClosedAtOnce", "", -1, ""}),
    [](const testing::TestParamInfo<GreetingCase>& info) { return std::string(info.param.name); });

TEST(SessionOpeningTest, UnreachableServerOrUnknownNameFailsWithoutHooks) {
  for (const std::pair<std::string, int>& target :
       {std::pair<std::string, int>{"127.0.0.1", CScriptedServer::UnusedPort()},
        std::pair<std::string, int>{"no-such-host.invalid", 25}}) {
    CRecordingSession session;
    EXPECT_EQ(session.Connect(target.first, target.second), 0) << target.first;
    EXPECT_TRUE(session.m_calls.empty()) << target.first;
    EXPECT_FALSE(session.IsConnected());
  }
}

TEST(SessionOpeningTest, ReconnectingSaysQuitOnTheOldConnectionFirst) {
  CScriptedServer server;
  ScriptQuit(ScriptOpening(server));
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(2, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), "QUIT", HelloLine("EHLO"), "QUIT"}));
  EXPECT_TRUE(server.Errors().empty());
}

TEST(SessionOpeningTest, DestroyingAReadySessionSaysQuit) {
  CScriptedServer server;
  ScriptQuit(ScriptOpening(server));
  server.Start();
  {
    CSmtpSession session;
    ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  }
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), "QUIT"}));
}

TEST(SessionOpeningTest, QuitRefusedIsReportedAndTheSessionIsNoLongerReady) {
  CScriptedServer server;
  ScriptOpening(server).ExpectLine("QUIT").Send("500 what\r\n");
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.Quit(), 500);
  EXPECT_EQ(session.m_bReady, 0);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", 500, "500 what"}}));
}

// The one test that waits for the full default time-out.
TEST(SessionOpeningTest, GreetingThatNeverComesTimesOutAfterThirtySeconds) {
  CScriptedServer server;
  server.Hang();
  server.Start();

  CRecordingSession session;
  session.m_nTimeout = 30;
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(session.Connect("127.0.0.1", server.Port()), 0);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  EXPECT_GE(elapsed, 29900u);
  EXPECT_LT(elapsed, 32000u);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", -1, ""}}));
}

}  // namespace
