// MAIL FROM, RCPT TO and DATA: scripted servers for the refusals, the test
// aiosmtpd for what a real server makes of a whole message.
#include <gtest/gtest.h>

#include "RecordingSession.h"
#include "SessionTestSupport.h"
#include "smtp/SmtpMessage.h"
#include "support/SmtpTestServer.h"

namespace {

using Lines = std::vector<std::string>;

void FillTextMessage(CSmtpMessage& message, const std::string& from, const std::string& to) {
  message.m_strSender = from;
  message.m_strTo = to;
  message.m_strSubject = "test";
  CSmtpMsgPart body("hello\r\n", "text/plain", "us-ascii");
  message.AddBody(body);
}

TEST(SessionTransactionTest, OnlyRecipientRefusedWarnsFailsAndSkipsData) {
  CScriptedServer server;
  ScriptOpening(server)
      .ExpectLine("MAIL FROM: <a@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("RCPT TO: <nobody@example.com>")
      .Send("550 5.1.1 no such user\r\n")
      .ExpectLine("RSET")  // so that the next MAIL FROM is not refused
      .Send("250 reset\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "nobody@example.com");
  EXPECT_EQ(session.SendMessage(message), 550);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"warning", 550, "550 5.1.1 no such user"},
                                                    {"error", 550, "550 5.1.1 no such user"}}));
  EXPECT_EQ(session.m_bReady, 1);  // the connection can still be used
  EXPECT_EQ(session.m_strLastReply, "550 5.1.1 no such user");
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

TEST(SessionTransactionTest, FirstOfTwoRecipientsRefusedStillSendsTheData) {
  CScriptedServer server;
  ScriptOpening(server)
      .ExpectLine("MAIL FROM: <a@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("RCPT TO: <gone@example.com>")
      .Send("550 gone\r\n")
      .ExpectLine("RCPT TO: <b@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("DATA")
      .Send("354 go ahead\r\n")
      .ReadUntilLine(".")
      .Send("250 queued\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "gone@example.com");
  message.AddRecipient("b@example.com");
  EXPECT_EQ(session.SendMessage(message), 0);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"warning", 550, "550 gone"}}));
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

struct RefusalCase {
  const char* name;
  std::string strDataReply;  // to DATA
  std::string strEndReply;   // to the end marker (if DATA was accepted)
  int nResult;
};

class SessionDataRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(SessionDataRefusalTest, RefusalIsTheResultAndReportedAsError) {
  const RefusalCase& c = GetParam();
  CScriptedServer server;
  ScriptOpening(server)
      .ExpectLine("MAIL FROM: <a@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("RCPT TO: <b@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("DATA")
      .Send(c.strDataReply + "\r\n");
  if (!c.strEndReply.empty()) server.ReadUntilLine(".").Send(c.strEndReply + "\r\n");
  server.ExpectLine("RSET").Send("250 reset\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  EXPECT_EQ(session.SendMessage(message), c.nResult);
  const std::string& text = c.strEndReply.empty() ? c.strDataReply : c.strEndReply;
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", c.nResult, text}}));
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, SessionDataRefusalTest,
                         testing::Values(RefusalCase{"DataRefused", "554 no data", "", 554},
                                         RefusalCase{"TextRefused", "354 go", "552 too big", 552}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(SessionTransactionTest, MailFromRefusedIsTheResult) {
  CScriptedServer server;
  ScriptOpening(server).ExpectLine("MAIL FROM: <a@example.com>").Send("553 sender rejected\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  EXPECT_EQ(session.SendMessage(message), 553);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", 553, "553 sender rejected"}}));
}

TEST(SessionTransactionTest, ConnectionLostDuringDataClearsReady) {
  CScriptedServer server;
  ScriptOpening(server)
      .ExpectLine("MAIL FROM: <a@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("RCPT TO: <b@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("DATA")
      .Close();
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  EXPECT_EQ(session.SendMessage(message), -1);
  EXPECT_EQ(session.m_bReady, 0);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", -1, ""}}));
}

TEST(SessionTransactionTest, UnreadableAttachmentResetsTheTransactionWithoutData) {
  CScriptedServer server;
  ScriptOpening(server)
      .ExpectLine("MAIL FROM: <a@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("RCPT TO: <b@example.com>")
      .Send("250 ok\r\n")
      .ExpectLine("RSET")
      .Send("250 reset\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  // A folder exists but cannot be read as a file.
  CSmtpAttachment attachment(TARVEX_SOURCE_DIR, nullptr, 0, nullptr, nullptr);
  message.AddAttachment(attachment);
  EXPECT_EQ(session.SendMessage(message), -1);
  EXPECT_EQ(session.m_bReady, 1);
  ASSERT_EQ(session.m_calls.size(), 1u);
  EXPECT_EQ(session.m_calls[0].strHook, "error");
  EXPECT_EQ(session.m_calls[0].nCode, -1);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

TEST(SessionTransactionTest, AuthenticationDemandedForeverStopsAfterThreeRounds) {
  CScriptedServer server;
  ScriptOpening(server);
  for (int i = 0; i < 4; ++i) {
    server.ExpectLine("MAIL FROM: <a@example.com>").Send("530 5.7.0 authentication required\r\n");
  }
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  EXPECT_EQ(session.SendMessage(message), 530);
  EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"error", 530, "530 5.7.0 authentication required"}}));
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

struct EnvelopeCase {
  const char* name;
  std::string strSender;
  std::string strTo;
  std::string strListed;  // added to the To list when not empty
};

class SessionUnsendableEnvelopeTest : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(SessionUnsendableEnvelopeTest, NothingIsSentAndNoHookIsCalled) {
  const EnvelopeCase& c = GetParam();
  CScriptedServer server;
  ScriptQuit(ScriptOpening(server));
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, c.strSender, c.strTo);
  if (!c.strListed.empty()) message.AddRecipient(c.strListed);
  EXPECT_EQ(session.SendMessage(message), -1);
  EXPECT_TRUE(session.m_calls.empty());
  EXPECT_EQ(session.m_bReady, 1);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), "QUIT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, SessionUnsendableEnvelopeTest,
    testing::Values(EnvelopeCase{"NoSender", "", "b@example.com", ""},
                    EnvelopeCase{"NoRecipient", "a@example.com", "", ""},
                    EnvelopeCase{"SenderWithCrLf", "a@example.com>\r\nRCPT TO: <victim@example.com", "b@example.com", ""},
                    EnvelopeCase{"RecipientWithLf", "a@example.com", "b@example.com\nDATA", ""},
                    EnvelopeCase{"RecipientWithNul", "a@example.com", std::string("b@example.com\0x", 15), ""},
                    EnvelopeCase{"RecipientWithBracket", "a@example.com", "b@example.com> NOTIFY=NEVER", ""},
                    EnvelopeCase{"ListedRecipientWithCr", "a@example.com", "b@example.com", "c@example.com\rQUIT"}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

TEST(SessionTransactionTest, HeaderValueThatWouldEndTheDataIsNotSent) {
  CScriptedServer server;
  ScriptQuit(ScriptOpening(server));
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  message.m_strSubject = "x\r\n.\r\nMAIL FROM: <spoof@example.com>";
  EXPECT_EQ(session.SendMessage(message), -1);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), "QUIT"}));
}

TEST(SessionTransactionTest, RealServerGetsEveryRecipientAndTheDotLinesIntact) {
  CSmtpTestServer server;
  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_bExtended, 1);

  CSmtpMessage message;
  message.m_strSender = "from@example.com";
  message.m_strTo = "to@example.com";
  message.AddRecipient("cc@example.com");
  message.AddBccRecipient("hidden@example.com");
  message.m_strSubject = "dots";
  const std::string body = ".\r\n..two\r\n.leading\r\nmiddle.\r\n";
  CSmtpMsgPart part(body.c_str(), "text/plain", "us-ascii");
  message.AddBody(part);
  ASSERT_EQ(session.SendMessage(message), 0);
  // A second message on the same connection.
  ASSERT_EQ(session.SendMessage(message), 0);
  session.Close();

  const std::vector<SmtpReceivedMail> mails = server.Received();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].strMailFrom, "from@example.com");
  EXPECT_EQ(mails[0].rcptTos, (std::vector<std::string>{"to@example.com", "cc@example.com", "hidden@example.com"}));
  const std::string& text = mails[0].strMessage;
  const size_t bodyAt = text.find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos);
  EXPECT_NE(text.substr(bodyAt + 4).find(body), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden@example.com"), std::string::npos);
  EXPECT_TRUE(session.m_calls.empty());
}

TEST(SessionTransactionTest, RealServerDemandingALoginGetsBoundedRetries) {
  // This server's AUTH LOGIN prompts are not the usual ones, so the login
  // ends at the first challenge and MAIL FROM keeps getting 530.
  CSmtpTestServer::Options options;
  options.strUser = "alice";
  options.strPassword = "secret";
  options.bRequireAuth = true;
  CSmtpTestServer server(options);

  CRecordingSession session;
  session.m_strUser = "alice";
  session.m_strPassword = "secret";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  EXPECT_EQ(session.SendMessage(message), 530);
  ASSERT_FALSE(session.m_calls.empty());
  EXPECT_EQ(session.m_calls.back().strHook, "error");
  EXPECT_EQ(session.m_calls.back().nCode, 530);
  int mailFroms = 0;
  for (const HookCall& reply : session.m_replies) {
    if (reply.strText.rfind("MAIL FROM", 0) == 0) ++mailFroms;
  }
  EXPECT_EQ(mailFroms, 1 + CSmtpSession::kMaxAuthRounds);
  EXPECT_EQ(server.ReceivedCount(), 0u);
}

}  // namespace
