// MAIL FROM, RCPT TO and DATA: transcripts for the refusals, the test
// aiosmtpd for what a real server makes of a whole message.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "smtp/SmtpMessage.h"
#include "support/SmtpTestServer.h"

namespace {

using Calls = std::vector<HookCall>;
using Fill = void (*)(CSmtpMessage&);

void FillTextMessage(CSmtpMessage& message, const std::string& from, const std::string& to) {
  message.m_strSender = from;
  message.m_strTo = to;
  message.m_strSubject = "test";
  CSmtpMsgPart body("hello\r\n", "text/plain", "us-ascii");
  message.AddBody(body);
}

void PlainMessage(CSmtpMessage& message) { FillTextMessage(message, "a@example.com", "b@example.com"); }

// What the session sends after DATA for the message: composed at the
// moment of the harness's clock (the text carries the time).
std::string DataText(Fill fill) {
  // The clock installs itself when built and sets the platform clock back to null when this
  // function returns. DataText must therefore run before a harness puts its own clock in place, or
  // the session would go on without that clock.
  CFakeClock clock{2026, 4, 1, 9, 0, 0};
  CSmtpMessage message;
  fill(message);
  std::string text;
  // EXPECT and not ASSERT: gtest's fatal assertions return without a value, so they do not compile
  // in a function that returns a string.
  EXPECT_TRUE(message.Compose(text));
  return text + "\r\n.\r\n";
}

Step MailFrom(const char* reply) { return {"MAIL FROM: <a@example.com>\r\n", reply}; }
Step RcptTo(const std::string& address, const char* reply) { return {"RCPT TO: <" + address + ">\r\n", reply}; }
Step Rset() { return {"RSET\r\n", "250 reset\r\n"}; }
const char kText[] = "<text>";  // stands for DataText(fill) in an expected line

// nResult is 0 when the message was taken, the server's code when a refusal ended it, such as 550,
// and -1 when no reply came. Members with defaults come last so that rows can leave them out.
struct TransactionCase {
  const char* name;
  Fill fill;
  Steps transaction;  // after the opening, before QUIT
  int nResult;
  Calls calls;
  int nReady = 1;
  std::string strLastReply = {};  // checked when not empty
  bool bServerCloses = false;
  std::string strUser = {};  // set once the opening is done
};

void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }

class SessionTransactionTableTest : public testing::TestWithParam<TransactionCase> {};

// Plays the row's steps after the opening and checks SendMessage from both ends: what it returned
// and which hooks it called, and, through ExpectFollowed, what it put on the wire. The hook lists
// are compared whole, so an extra, missing or reordered call fails too.
TEST_P(SessionTransactionTableTest, SendsTheMessageAsTheServerAllows) {
  const TransactionCase& c = GetParam();
  // The parameter is const, so the text placeholders are replaced in a copy.
  Steps transaction = c.transaction;
  for (Step& step : transaction) {
    if (step.strExpect == kText) step.strExpect = DataText(c.fill);
  }
  // A row with nReady 0 expects a connection that is no longer usable, so its script ends without
  // QUIT and Close must send nothing.
  const Steps steps = Join({Opening(), transaction, c.nReady ? Steps{QuitStep()} : Steps{}});
  ForEverySplit(steps, [&](CSessionHarness& h) {
    h.m_bServerCloses = c.bServerCloses;
    ASSERT_EQ(h.Connect(), 1);
    h.m_session.m_strUser = c.strUser;
    CSmtpMessage message;
    c.fill(message);
    EXPECT_EQ(h.m_session.SendMessage(message), c.nResult);
    EXPECT_EQ(h.m_session.m_calls, c.calls);
    EXPECT_EQ(h.m_session.m_bReady, c.nReady);
    if (!c.strLastReply.empty()) {
      EXPECT_EQ(h.m_session.m_strLastReply, c.strLastReply);
    }
    // Close comes before the script check because QUIT is one of the steps; checked earlier, the
    // script would still have a step open.
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
  });
}

INSTANTIATE_TEST_SUITE_P(
    Transactions, SessionTransactionTableTest,
    testing::Values(
        TransactionCase{"Accepted", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        0, {}, 1, "250 queued"},
        TransactionCase{"ForwardedRecipientCountsAsAccepted", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "251 will forward\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        0, {}},
        // The RSET keeps the next MAIL FROM from being refused; the
        // refusal stays the last reply.
        TransactionCase{"OnlyRecipientRefusedWarnsFailsAndSkipsData",
                        [](CSmtpMessage& m) { FillTextMessage(m, "a@example.com", "nobody@example.com"); },
                        {MailFrom("250 ok\r\n"), RcptTo("nobody@example.com", "550 5.1.1 no such user\r\n"), Rset()},
                        550,
                        {{"warning", 550, "550 5.1.1 no such user"}, {"error", 550, "550 5.1.1 no such user"}},
                        1, "550 5.1.1 no such user"},
        TransactionCase{"FirstOfTwoRecipientsRefusedStillSendsTheData",
                        [](CSmtpMessage& m) {
                          // The refused address goes in first, so the session must carry on past a
                          // 550 to reach the accepted one. One accepted recipient out of two is
                          // enough for DATA: the result is 0 and the refusal shows up only as a
                          // warning.
                          FillTextMessage(m, "a@example.com", "gone@example.com");
                          m.AddRecipient("b@example.com");
                        },
                        {MailFrom("250 ok\r\n"), RcptTo("gone@example.com", "550 gone\r\n"),
                         RcptTo("b@example.com", "250 ok\r\n"), {"DATA\r\n", "354 go ahead\r\n"},
                         {kText, "250 queued\r\n"}},
                        0, {{"warning", 550, "550 gone"}}},
        TransactionCase{"EveryRecipientInOrderToListThenBcc",
                        [](CSmtpMessage& m) {
                          FillTextMessage(m, "a@example.com", "b@example.com");
                          m.AddRecipient("c@example.com");
                          m.AddBccRecipient("d@example.com");
                        },
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         RcptTo("c@example.com", "250 ok\r\n"), RcptTo("d@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        0, {}},
        TransactionCase{"DataRefused", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "554 no data\r\n"}, Rset()},
                        554, {{"error", 554, "554 no data"}}, 1, "554 no data"},
        TransactionCase{"TextRefused", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go\r\n"}, {kText, "552 too big\r\n"}, Rset()},
                        552, {{"error", 552, "552 too big"}}, 1, "552 too big"},
        TransactionCase{"MailFromRefusedIsTheResult", PlainMessage, {MailFrom("553 sender rejected\r\n")},
                        553, {{"error", 553, "553 sender rejected"}}},
        TransactionCase{"ConnectionLostDuringDataClearsReady", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"), {"DATA\r\n", ""}}, -1,
                        {{"error", -1, ""}}, 0, "", true},
        // A late reply would be taken for the next recipient's: after the
        // time-out nothing more is sent, not even QUIT.
        TransactionCase{"SilentRecipientEndsTheConnection",
                        [](CSmtpMessage& m) {
                          // Two warnings are expected although only one RCPT TO is in the script:
                          // with no answer for the first address the second is never sent, yet it
                          // counts as failed with -1 too. The error call then ends the message and
                          // m_bReady drops to 0.
                          FillTextMessage(m, "a@example.com", "slow@example.com");
                          m.AddRecipient("b@example.com");
                        },
                        {MailFrom("250 ok\r\n"), RcptTo("slow@example.com", "")}, -1,
                        {{"warning", -1, ""}, {"warning", -1, ""}, {"error", -1, ""}}, 0},
        TransactionCase{"AuthenticationDemandedForeverStopsAfterThreeRounds", PlainMessage,
                        {MailFrom("530 5.7.0 authentication required\r\n"),
                         MailFrom("530 5.7.0 authentication required\r\n"),
                         MailFrom("530 5.7.0 authentication required\r\n"),
                         MailFrom("530 5.7.0 authentication required\r\n")},
                        530, {{"error", 530, "530 5.7.0 authentication required"}}},
        TransactionCase{"LoginAfterAnAuthDemandThenMailFromAgain",
                        PlainMessage,
                        {MailFrom("530 5.7.0 authentication required\r\n"),
                         {"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},  // "Username:"
                         {"YWxpY2U=\r\n", "235 ok\r\n"},            // "alice"
                         MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        0, {}, 1, "250 queued", false, "alice"}),
    [](const testing::TestParamInfo<TransactionCase>& info) { return std::string(info.param.name); });

// Shows that an unreadable attachment stops the message only after the envelope has been accepted:
// MAIL FROM and RCPT TO are already out, so the session must withdraw them with RSET. The
// connection stays usable, which is why the script still ends with QUIT.
TEST(SessionTransactionTest, UnreadableAttachmentResetsTheTransactionWithoutData) {
  ForEverySplit(Join({Opening(), {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"), Rset(), QuitStep()}}),
                [](CSessionHarness& h) {
                  ASSERT_EQ(h.Connect(), 1);
                  CSmtpMessage message;
                  PlainMessage(message);
                  // A folder exists but cannot be read as a file.
                  CSmtpAttachment attachment(TARVEX_SOURCE_DIR, nullptr, 0, nullptr, nullptr);
                  message.AddAttachment(attachment);
                  EXPECT_EQ(h.m_session.SendMessage(message), -1);
                  EXPECT_EQ(h.m_session.m_bReady, 1);
                  ASSERT_EQ(h.m_session.m_calls.size(), 1u);
                  EXPECT_EQ(h.m_session.m_calls[0].strHook, "error");
                  EXPECT_EQ(h.m_session.m_calls[0].nCode, -1);
                  h.m_session.Close();
                  h.ExpectFollowed(h.Channel());
                });
}

// Each row spoils one part of an otherwise sendable message. Inside the brackets of MAIL FROM or
// RCPT TO, a line break or '>' in an address would end the command early, and the rest would reach
// the server as another command or as a parameter.
struct EnvelopeCase {
  const char* name;
  std::string strSender;
  std::string strTo;
  std::string strListed;  // added to the To list when not empty
  std::string strBcc;     // added to the Bcc list when not empty
  std::string strSubject = "test";
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

class SessionUnsendableEnvelopeTest : public testing::TestWithParam<EnvelopeCase> {};

// The script goes straight from the opening to QUIT, so a single MAIL FROM would break it. Unlike
// the unreadable attachment, these messages are turned down before a transaction begins, which is
// why there is no RSET and no error hook, only the -1.
TEST_P(SessionUnsendableEnvelopeTest, NothingIsSentAndNoHookIsCalled) {
  const EnvelopeCase& c = GetParam();
  CSessionHarness h(Join({Opening(), {QuitStep()}}), {});
  ASSERT_EQ(h.Connect(), 1);
  CSmtpMessage message;
  FillTextMessage(message, c.strSender, c.strTo);
  // Must follow FillTextMessage, which has just set the subject to "test".
  message.m_strSubject = c.strSubject;
  if (!c.strListed.empty()) message.AddRecipient(c.strListed);
  if (!c.strBcc.empty()) message.AddBccRecipient(c.strBcc);
  EXPECT_EQ(h.m_session.SendMessage(message), -1);
  EXPECT_TRUE(h.m_session.m_calls.empty());
  EXPECT_EQ(h.m_session.m_bReady, 1);
  h.m_session.Close();
  h.ExpectFollowed(h.Channel());
}

INSTANTIATE_TEST_SUITE_P(
    Envelopes, SessionUnsendableEnvelopeTest,
    testing::Values(EnvelopeCase{"NoSender", "", "b@example.com", "", ""},
                    EnvelopeCase{"NoRecipient", "a@example.com", "", "", ""},
                    EnvelopeCase{"SenderWithCrLf", "a@example.com>\r\nRCPT TO: <victim@example.com", "b@example.com", "", ""},
                    EnvelopeCase{"RecipientWithLf", "a@example.com", "b@example.com\nDATA", "", ""},
                    EnvelopeCase{"RecipientWithNul", "a@example.com", std::string("b@example.com\0x", 15), "", ""},
                    EnvelopeCase{"RecipientWithBracket", "a@example.com", "b@example.com> NOTIFY=NEVER", "", ""},
                    EnvelopeCase{"ListedRecipientWithCr", "a@example.com", "b@example.com", "c@example.com\rQUIT", ""},
                    EnvelopeCase{"BccRecipientWithLf", "a@example.com", "b@example.com", "", "d@example.com\nRSET"},
                    // A header value that would end the data early.
                    EnvelopeCase{"HeaderValueThatWouldEndTheData", "a@example.com", "b@example.com", "", "",
                                 "x\r\n.\r\nMAIL FROM: <spoof@example.com>"}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return std::string(info.param.name); });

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
  // Three of the four lines begin with a dot, the case where SMTP has the sender add a dot and the
  // receiver remove one: a lone "." travels as ".." and "..two" as "...two". The last line only
  // ends in a dot and must not change.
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
  // The first blank line parts the headers from the body; + 4 skips its two line ends. The npos
  // check has to be an ASSERT, since npos + 4 wraps round to 3 and the search would then run over
  // the headers.
  const size_t bodyAt = text.find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos);
  EXPECT_NE(text.substr(bodyAt + 4).find(body), std::string::npos) << text;
  // The Bcc address is in the envelope checked above but must not show in the text, which each
  // recipient can read.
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
  // AUTH PLAIN would be taken when offered; this case is about AUTH LOGIN.
  options.bLoginOnly = true;
  CSmtpTestServer server(options);

  CRecordingSession session;
  session.m_strUser = "alice";
  session.m_strPassword = "secret";
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  EXPECT_EQ(session.SendMessage(message), 530);
  // The failed logins may have called hooks as well, so only the last call is checked; the ASSERT
  // keeps back() off an empty list.
  ASSERT_FALSE(session.m_calls.empty());
  EXPECT_EQ(session.m_calls.back().strHook, "error");
  EXPECT_EQ(session.m_calls.back().nCode, 530);
  int mailFroms = 0;
  for (const HookCall& reply : session.m_replies) {
    // rfind with position 0 can match only at the very start, so this counts the entries whose
    // text begins with MAIL FROM.
    if (reply.strText.rfind("MAIL FROM", 0) == 0) ++mailFroms;
  }
  // The first try plus one more after each login round. The transcript row for three rounds has
  // the same shape: four MAIL FROM steps, 1 + 3.
  EXPECT_EQ(mailFroms, 1 + CSmtpSession::kMaxAuthRounds);
  EXPECT_EQ(server.ReceivedCount(), 0u);
}

}  // namespace
