// AUTH LOGIN after an accepted EHLO, against scripted servers.
#include <gtest/gtest.h>

#include <glib.h>

#include "RecordingSession.h"
#include "SessionTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

std::string B64(const std::string& text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string result(encoded);
  g_free(encoded);
  return result;
}

CScriptedServer& ScriptAuthOpening(CScriptedServer& server) {
  return server.Send("220 hi\r\n").ExpectLine(HelloLine("EHLO")).Send("250-test\r\n250 AUTH LOGIN\r\n");
}

struct LoginCase {
  const char* name;
  std::string strUser;
  std::string strUserPrompt;  // the decoded first challenge
};

class SessionLoginSuccessTest : public testing::TestWithParam<LoginCase> {};

TEST_P(SessionLoginSuccessTest, AnswersBothChallengesAndIsDone) {
  const LoginCase& c = GetParam();
  CScriptedServer server;
  ScriptAuthOpening(server)
      .ExpectLine("AUTH LOGIN")
      .Send("334 " + B64(c.strUserPrompt) + "\r\n")
      .ExpectLine(B64(c.strUser))
      .Send("334 " + B64("Password:") + "\r\n")
      .ExpectLine(B64("pa55word"))
      .Send("235 2.7.0 Authentication successful\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_strUser = c.strUser;
  session.m_strPassword = "pa55word";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_TRUE(session.m_calls.empty());
  EXPECT_EQ(session.m_strLastReply, "235 2.7.0 Authentication successful");
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty()) << server.Errors().front();
}

INSTANTIATE_TEST_SUITE_P(
    Logins, SessionLoginSuccessTest,
    testing::Values(LoginCase{"UsualPrompts", "alice", "Username:"},
                    LoginCase{"LowerCasePrompt", "alice", "username:"},
                    // Far beyond any fixed credential line.
                    LoginCase{"LongUserName", std::string(400, 'u') + "@example.com", "Username:"}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST(SessionLoginTest, RefusedCredentialsWarnThenFailButTheOpeningSucceeds) {
  CScriptedServer server;
  ScriptAuthOpening(server)
      .ExpectLine("AUTH LOGIN")
      .Send("334 " + B64("Username:") + "\r\n")
      .ExpectLine(B64("alice"))
      .Send("334 " + B64("Password:") + "\r\n")
      .ExpectLine(B64("wrong"))
      .Send("535 5.7.8 bad credentials\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_strUser = "alice";
  session.m_strPassword = "wrong";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_bReady, 1);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"warning", 535, "535 5.7.8 bad credentials"},
                                                    {"error", 535, "535 5.7.8 bad credentials"}}));
}

TEST(SessionLoginTest, WarningResultOneStartsTheLoginAgain) {
  CScriptedServer server;
  ScriptAuthOpening(server)
      .ExpectLine("AUTH LOGIN")
      .Send("334 " + B64("Username:") + "\r\n")
      .ExpectLine(B64("alice"))
      .Send("535 no\r\n")
      .ExpectLine("AUTH LOGIN")
      .Send("334 " + B64("Username:") + "\r\n")
      .ExpectLine(B64("alice"))
      .Send("235 ok\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_strUser = "alice";
  session.m_nWarningResult = 1;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"warning", 535, "535 no"}}));
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

TEST(SessionLoginTest, UnknownChallengeCancelsTheLoginWithoutSendingCredentials) {
  CScriptedServer server;
  ScriptAuthOpening(server)
      .ExpectLine("AUTH LOGIN")
      .Send("334 " + B64("Who goes there?") + "\r\n")
      .ExpectLine("*")  // the exchange is cancelled
      .Send("501 5.7.0 authentication cancelled\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_strUser = "alice";
  session.m_strPassword = "secret";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", 334, "334 " + B64("Who goes there?")}}));
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), "AUTH LOGIN", "*", "QUIT"}));
}

TEST(SessionLoginTest, ServerThatKeepsAskingIsCancelledAfterAFewChallenges) {
  // Every answer is met with the same prompt again: the exchange must end
  // on our side, or it would never end.
  const std::string prompt = "334 " + B64("Username:");
  CScriptedServer server;
  ScriptAuthOpening(server).ExpectLine("AUTH LOGIN").Send(prompt + "\r\n");
  for (int i = 0; i < CSmtpSession::kMaxChallenges; ++i) server.ExpectLine(B64("alice")).Send(prompt + "\r\n");
  server.ExpectLine("*").Send("501 5.7.0 authentication cancelled\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_strUser = "alice";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", 334, prompt}}));
  EXPECT_EQ(session.m_bReady, 1);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

TEST(SessionLoginTest, AuthNotOfferedWarnsAndMailFromFollows) {
  CScriptedServer server;
  ScriptAuthOpening(server)
      .ExpectLine("AUTH LOGIN")
      .Send("502 5.5.1 not implemented\r\n")
      .ExpectLine("MAIL FROM: <a@example.com>")
      .Send("250 ok\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  session.m_strUser = "alice";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"warning", 502, "502 5.5.1 not implemented"}}));
  EXPECT_EQ(session.MailFrom("a@example.com"), 0);
}

TEST(SessionLoginTest, NoUserNameMeansNoLogin) {
  CScriptedServer server;
  ScriptAuthOpening(server);
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.Login(), 0);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), "QUIT"}));
}

}  // namespace
