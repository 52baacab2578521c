// MAIL FROM, RCPT TO and DATA: transcripts for the refusals, the test
// aiosmtpd for what a real server makes of a whole message.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "mime/SmtpMessage.h"
#include "net/BlockingSocketChannel.h"
#include "support/SmtpTestServer.h"

namespace {

using Fill = void (*)(CSmtpMessage&);

// Connections over the platform's socket whose sent bytes are kept: what
// the client said to a real server.
class CRecordingChannel final : public IChannel {
 public:
  // Every channel made by one connector appends to the same string, and only a reference is kept,
  // so the string must outlive the channels.
  CRecordingChannel(std::unique_ptr<IChannel> pInner, std::string& sent) : m_pInner(std::move(pInner)), m_strSent(sent) {}
  bool Send(std::string_view data, uint32_t timeoutMs, bool bMore) override {
    // Recorded before the inner send, so a line the socket fails to take still counts as something
    // the client tried to say.
    m_strSent.append(data);
    return m_pInner->Send(data, timeoutMs, bMore);
  }
  ChannelStatus Read(std::string& into, size_t maxBytes, uint32_t timeoutMs) override {
    return m_pInner->Read(into, maxBytes, timeoutMs);
  }
  void Close() override { m_pInner->Close(); }
  bool IsOpen() const override { return m_pInner->IsOpen(); }

 private:
  std::unique_ptr<IChannel> m_pInner;
  std::string& m_strSent;
};

class CRecordingConnector final : public IChannelConnector {
 public:
  explicit CRecordingConnector(std::string& sent) : m_strSent(sent) {}
  std::unique_ptr<IChannel> Connect(const std::string& host, int port, uint32_t timeoutMs) override {
    std::unique_ptr<IChannel> channel = m_socket.Connect(host, port, timeoutMs);
    // A failed connect has to reach the session as null; wrapped, it would look like a channel and
    // the first call would go through a null m_pInner.
    if (channel == nullptr) return nullptr;
    return std::make_unique<CRecordingChannel>(std::move(channel), m_strSent);
  }

 private:
  CBlockingSocketConnector m_socket;
  std::string& m_strSent;
};

// Both the expected text and the message really sent are built through here, so the two
// compositions can only differ by what a case's own fill adds. The body is one short line with no
// dots at line starts; the dot lines have their own test below.
void FillTextMessage(CSmtpMessage& message, const std::string& from, const std::string& to) {
  message.m_strSender = from;
  message.m_strTo = to;
  message.m_strSubject = "test";
  CSmtpMsgPart body("hello\r\n", "text/plain", "us-ascii");
  message.AddBody(body);
}

void PlainMessage(CSmtpMessage& message) { FillTextMessage(message, "a@example.com", "b@example.com"); }

// What the session sends after DATA for the message: composed at the
// moment of the harness's clock (the text carries the time), its dots
// stuffed and the data ended.
std::string DataText(Fill fill) {
  // Must be the same moment as CSessionHarness::m_clock, or the time in the expected text differs
  // from the time in the text sent. The test calls this before any harness exists, so the two
  // clocks are not alive together.
  CFakeClock clock{2026, 4, 1, 9, 0, 0};
  CSmtpMessage message;
  fill(message);
  std::string text;
  // EXPECT and not ASSERT, because a googletest ASSERT can only leave a function that returns
  // void.
  EXPECT_TRUE(message.ComposeToBuffer(text));
  // The end mark is added after stuffing. Stuffed along with the text, its lone dot would be
  // doubled and would no longer end the data.
  return Stuffed(text) + "\r\n.\r\n";
}

Step MailFrom(const char* reply) { return {"MAIL FROM: <a@example.com>\r\n", reply}; }
Step RcptTo(const std::string& address, const char* reply) { return {"RCPT TO: <" + address + ">\r\n", reply}; }
Step Rset() { return {"RSET\r\n", "250 reset\r\n"}; }
const char kText[] = "<text>";  // stands for DataText(fill) in an expected line

// One row of the table: what to send, the dialogue it must produce and the state it must leave.
// The transaction holds both sides, since each step pairs the client's line with the server's
// answer.
struct TransactionCase {
  const char* name;
  Fill fill;
  Steps transaction;  // after the opening, before QUIT
  Outcome result;
  // Used twice: as the expected IsReady() after the send, and to decide whether the transcript
  // ends with QUIT. A connection that is no longer ready gets no farewell, so 0 leaves that step
  // out.
  int nReady = 1;
  std::string strLastReply = {};  // checked when not empty
  bool bServerCloses = false;
  std::string strUser = {};  // set once the opening is done
};

// googletest finds this by argument lookup and prints the name; otherwise a failing case would be
// shown as a dump of its bytes.
void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }

class SessionTransactionTableTest : public testing::TestWithParam<TransactionCase> {};

// Each row runs once per way of cutting the server's stream, with a new message and session every
// time. The outcome, the readiness and the bytes sent must be the same for every cut.
TEST_P(SessionTransactionTableTest, SendsTheMessageAsTheServerAllows) {
  const TransactionCase& c = GetParam();
  // The parameter is const and shared, so the placeholder is replaced in a copy.
  Steps transaction = c.transaction;
  for (Step& step : transaction) {
    if (step.strExpect == kText) step.strExpect = DataText(c.fill);
  }
  // Built once, outside the runs: the cuts are worked out from the server's bytes in these same
  // steps.
  const Steps steps = Join({Opening(), transaction, c.nReady ? Steps{QuitStep()} : Steps{}});
  ForEverySplit(steps, [&](CSessionHarness& h) {
    h.m_bServerCloses = c.bServerCloses;
    // Inside the lambda a failed ASSERT only leaves this run; ForEverySplit then sees the failure
    // and skips the remaining cuts.
    ASSERT_TRUE(h.Connect().Succeeded());
    h.m_session.SetCredentials(c.strUser, "");
    CSmtpMessage message;
    c.fill(message);
    EXPECT_EQ(Of(h.m_session.SendMessage(message)), c.result);
    EXPECT_EQ(h.m_session.IsReady(), c.nReady == 1);
    if (!c.strLastReply.empty()) {
      EXPECT_EQ(h.m_session.LastReply(), c.strLastReply);
    }
    // Close comes before the comparison because QUIT is part of the expected bytes. The channel
    // can still be read afterwards, as the harness owns it and the session only had a borrowed
    // wrapper.
    h.m_session.Close();
    h.ExpectFollowed(h.Channel());
  });
}

// The fields after the result are nReady, strLastReply, bServerCloses and strUser, in that order.
// Refusals after an accepted MAIL FROM expect a RSET; a refused MAIL FROM expects none, as no
// transaction was opened. In the row with endless 530 replies, the first MAIL FROM plus one for
// each of three rounds makes four steps. Case names become test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Transactions, SessionTransactionTableTest,
    testing::Values(
        TransactionCase{"Accepted", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        Accepted(250, "250 queued"), 1, "250 queued"},
        TransactionCase{"ForwardedRecipientCountsAsAccepted", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "251 will forward\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        Accepted(250, "250 queued")},
        // The RSET keeps the next MAIL FROM from being refused; the
        // refusal stays the last reply.
        TransactionCase{"OnlyRecipientRefusedWarnsFailsAndSkipsData",
                        [](CSmtpMessage& m) { FillTextMessage(m, "a@example.com", "nobody@example.com"); },
                        {MailFrom("250 ok\r\n"), RcptTo("nobody@example.com", "550 5.1.1 no such user\r\n"), Rset()},
                        Refused(550, "550 5.1.1 no such user"), 1, "550 5.1.1 no such user"},
        TransactionCase{"FirstOfTwoRecipientsRefusedStillSendsTheData",
                        [](CSmtpMessage& m) {
                          // The address given here is asked first and gets the 550; the one added
                          // next gets 250. One accepted recipient is enough for DATA, and the
                          // result is then the reply to the text, not the earlier refusal.
                          FillTextMessage(m, "a@example.com", "gone@example.com");
                          m.AddRecipient("b@example.com");
                        },
                        {MailFrom("250 ok\r\n"), RcptTo("gone@example.com", "550 gone\r\n"),
                         RcptTo("b@example.com", "250 ok\r\n"), {"DATA\r\n", "354 go ahead\r\n"},
                         {kText, "250 queued\r\n"}},
                        Accepted(250, "250 queued")},
        TransactionCase{"EveryRecipientInOrderToListThenBcc",
                        [](CSmtpMessage& m) {
                          // Three ways of naming a recipient, with a different address for each,
                          // so that a change in the order of the RCPT lines shows up in the sent
                          // bytes.
                          FillTextMessage(m, "a@example.com", "b@example.com");
                          m.AddRecipient("c@example.com");
                          m.AddBccRecipient("d@example.com");
                        },
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         RcptTo("c@example.com", "250 ok\r\n"), RcptTo("d@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        Accepted(250, "250 queued")},
        TransactionCase{"DataRefused", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "554 no data\r\n"}, Rset()},
                        Refused(554, "554 no data"), 1, "554 no data"},
        TransactionCase{"TextRefused", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go\r\n"}, {kText, "552 too big\r\n"}, Rset()},
                        Refused(552, "552 too big"), 1, "552 too big"},
        TransactionCase{"MailFromRefusedIsTheResult", PlainMessage, {MailFrom("553 sender rejected\r\n")},
                        Refused(553, "553 sender rejected")},
        TransactionCase{"ConnectionLostDuringDataClearsReady", PlainMessage,
                        {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"), {"DATA\r\n", ""}},
                        NoReply(), 0, "", true},
        // A late reply would be taken for the next recipient's: after the
        // time-out nothing more is sent, not even QUIT.
        TransactionCase{"SilentRecipientEndsTheConnection",
                        [](CSmtpMessage& m) {
                          FillTextMessage(m, "a@example.com", "slow@example.com");
                          m.AddRecipient("b@example.com");
                        },
                        {MailFrom("250 ok\r\n"), RcptTo("slow@example.com", "")}, NoReply(), 0},
        TransactionCase{"AuthenticationDemandedForeverStopsAfterThreeRounds", PlainMessage,
                        {MailFrom("530 5.7.0 authentication required\r\n"),
                         MailFrom("530 5.7.0 authentication required\r\n"),
                         MailFrom("530 5.7.0 authentication required\r\n"),
                         MailFrom("530 5.7.0 authentication required\r\n")},
                        Refused(530, "530 5.7.0 authentication required")},
        TransactionCase{"LoginAfterAnAuthDemandThenMailFromAgain",
                        PlainMessage,
                        {MailFrom("530 5.7.0 authentication required\r\n"),
                         {"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},  // "Username:"
                         {"YWxpY2U=\r\n", "235 ok\r\n"},            // "alice"
                         MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"),
                         {"DATA\r\n", "354 go ahead\r\n"}, {kText, "250 queued\r\n"}},
                        Accepted(250, "250 queued"), 1, "250 queued", false, "alice"}),
    [](const testing::TestParamInfo<TransactionCase>& info) { return std::string(info.param.name); });

// The envelope goes out before the attachment's failure stops the send, so the server already
// holds an open transaction. RSET clears it, and DATA must not appear, since after a 354 the
// client could no longer back out with a command.
TEST(SessionTransactionTest, UnreadableAttachmentResetsTheTransactionWithoutData) {
  ForEverySplit(Join({Opening(), {MailFrom("250 ok\r\n"), RcptTo("b@example.com", "250 ok\r\n"), Rset(), QuitStep()}}),
                [](CSessionHarness& h) {
                  ASSERT_TRUE(h.Connect().Succeeded());
                  CSmtpMessage message;
                  PlainMessage(message);
                  // A folder exists but cannot be read as a file.
                  CSmtpAttachment attachment(TARVEX_SOURCE_DIR, nullptr, 0, nullptr, nullptr);
                  message.AddAttachment(attachment);
                  // The code is -1 because no server reply stands behind this result.
                  EXPECT_EQ(Of(h.m_session.SendMessage(message)),
                            (Outcome{SmtpOutcome::kAttachmentUnreadable, -1, ""}));
                  // The fault lies in the message and not in the connection, which must stay
                  // usable for the next one.
                  EXPECT_TRUE(h.m_session.IsReady());
                  EXPECT_EQ(h.m_session.UnreadFile(), "");
                  h.m_session.Close();
                  h.ExpectFollowed(h.Channel());
                });
}

// A message whose sender, recipients or subject must keep it from being sent at all. The first
// four strings have no defaults and are given in every row, empty where unused.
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

// The transcript goes straight from the opening to QUIT, so even a MAIL FROM followed by a clean
// RSET would fail the comparison of sent bytes.
TEST_P(SessionUnsendableEnvelopeTest, NothingIsSent) {
  const EnvelopeCase& c = GetParam();
  // The empty split means one run with whole reads. The server says nothing between the opening
  // and QUIT, so cutting its stream would add nothing to these cases.
  CSessionHarness h(Join({Opening(), {QuitStep()}}), {});
  ASSERT_TRUE(h.Connect().Succeeded());
  CSmtpMessage message;
  FillTextMessage(message, c.strSender, c.strTo);
  message.m_strSubject = c.strSubject;
  // Empty stands for "not added", so a row cannot test an empty entry in the To or Bcc list.
  if (!c.strListed.empty()) message.AddRecipient(c.strListed);
  if (!c.strBcc.empty()) message.AddBccRecipient(c.strBcc);
  EXPECT_EQ(Of(h.m_session.SendMessage(message)), (Outcome{SmtpOutcome::kNotSendable, -1, ""}));
  EXPECT_TRUE(h.m_session.IsReady());
  h.m_session.Close();
  h.ExpectFollowed(h.Channel());
}

// The values break the envelope in different ways: a missing address, a line break that would
// start a new command, a bracket that would close the address early, and a NUL. That last row
// gives its length because 13 characters of address, the NUL and the x make 15; without it the
// string would stop at the NUL and be a valid address.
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

// Checks against a real SMTP server what a transcript cannot show: that the stuffed text is
// unstuffed to the same bytes, and that a second transaction is accepted on the same connection.
TEST(SessionTransactionTest, RealServerGetsEveryRecipientAndTheDotLinesIntact) {
  CSmtpTestServer server;
  CSmtpSession session;
  session.SetTimeoutMs(5000);
  ASSERT_TRUE(session.Connect("127.0.0.1", server.Port()).Succeeded());
  // True here means that the server took EHLO.
  EXPECT_TRUE(session.IsExtended());

  CSmtpMessage message;
  message.m_strSender = "from@example.com";
  message.m_strTo = "to@example.com";
  message.AddRecipient("cc@example.com");
  message.AddBccRecipient("hidden@example.com");
  message.m_strSubject = "dots";
  // Dots in each position that matters. On the wire the first three lines become "..", "...two"
  // and "..leading", while "middle." stays as it is; the server takes one dot off again.
  const std::string body = ".\r\n..two\r\n.leading\r\nmiddle.\r\n";
  CSmtpMsgPart part(body.c_str(), "text/plain", "us-ascii");
  message.AddBody(part);
  ASSERT_TRUE(session.SendMessage(message).Succeeded());
  // A second message on the same connection.
  ASSERT_TRUE(session.SendMessage(message).Succeeded());
  session.Close();

  const std::vector<SmtpReceivedMail> mails = server.Received();
  // An ASSERT, because mails[0] is read next. The second mail is checked by this count alone.
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].strMailFrom, "from@example.com");
  EXPECT_EQ(mails[0].rcptTos, (std::vector<std::string>{"to@example.com", "cc@example.com", "hidden@example.com"}));
  const std::string& text = mails[0].strMessage;
  // The first empty line ends the header; its four characters are skipped below, so the search
  // covers only what follows.
  const size_t bodyAt = text.find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos);
  // A search and not an equality, so whatever else the composed text holds around the body does
  // not matter.
  EXPECT_NE(text.substr(bodyAt + 4).find(body), std::string::npos) << text;
  // The Bcc address must be in the envelope, as checked above, but nowhere in the text that every
  // recipient gets.
  EXPECT_EQ(text.find("hidden@example.com"), std::string::npos);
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

  // The client's side of the dialogue as the server got it.
  std::string sent;
  // The string and the connector are declared before the session, so they are destroyed after it.
  // The session is not closed here and may still send QUIT from its destructor, which is recorded
  // too.
  CRecordingConnector connector(sent);
  CSmtpSession session;
  session.SetTimeoutMs(5000);
  session.SetConnector(&connector);
  // The same name and password as the server's, so the failing login cannot be put down to wrong
  // credentials.
  session.SetCredentials("alice", "secret");
  ASSERT_TRUE(session.Connect("127.0.0.1", server.Port()).Succeeded());
  CSmtpMessage message;
  FillTextMessage(message, "a@example.com", "b@example.com");
  const CSmtpResult result = session.SendMessage(message);
  EXPECT_EQ(result.Outcome(), SmtpOutcome::kRefused);
  EXPECT_EQ(result.Code(), 530);
  int mailFroms = 0;
  // Counts every occurrence by searching again from one character past the last hit.
  for (size_t at = sent.find("MAIL FROM"); at != std::string::npos; at = sent.find("MAIL FROM", at + 1)) ++mailFroms;
  // The first attempt plus one after each login round. Without the bound the exchange of 530 and
  // login would never end.
  EXPECT_EQ(mailFroms, 1 + CSmtpSession::kMaxAuthRounds);
  EXPECT_EQ(server.ReceivedCount(), 0u);
}

}  // namespace
