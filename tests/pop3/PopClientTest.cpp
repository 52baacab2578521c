// The POP3 dialogue of CPopClient against in-memory transcripts on the test
// clock, with the outcome of its login: every case runs once with the server's bytes as they come and once
// more with them cut at each offset, since a real server's replies arrive
// in pieces of any size. Dovecot then shows what a real server does to
// message text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mime/MimeFieldValue.h"
#include "net/MemoryChannel.h"
#include "pop3/PopClient.h"
#include "support/BorrowedChannel.h"
#include "support/DovecotServer.h"
#include "support/FakeClock.h"
#include "support/InstantSleepClock.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Server bytes that follow a silence of 'silenceMs'.
struct Piece {
  std::string bytes;
  uint32_t silenceMs = 0;
};

// A line the client must send, and the server's answer to it; an empty
// line is what the server says unasked (the greeting).
struct Exchange {
  Exchange(std::string line, std::string reply) : strLine(std::move(line)), pieces{{std::move(reply)}} {}
  Exchange(std::string line, std::vector<Piece> reply) : strLine(std::move(line)), pieces(std::move(reply)) {}
  std::string strLine;
  std::vector<Piece> pieces;
};

enum class Op { kLogin, kStat, kSubject, kRetrieve, kUidl, kDelete, kQuit };

struct Call {
  Call(Op eOp, int nResult = 1, std::string strText = {}, uint32_t nTicks = 0, int32_t nNumber = 1)
      : op(eOp), result(nResult), text(std::move(strText)), ticks(nTicks), number(nNumber) {}
  Op op;
  int result;
  std::string text;  // Stat's, the subject of GetHeader's or Retrieve's output
  uint32_t ticks;    // how long the call took on the test clock
  int32_t number;
};

enum class Ending { kHang, kClose };

// What the login came to, and the server's refusal it carries.
struct Outcome {
  Outcome(PopOutcome eWhat = PopOutcome::kLoggedIn, std::string strRefusal = {})
      : what(eWhat), reply(std::move(strRefusal)) {}
  PopOutcome what;
  std::string reply;
  Platform::TlsFailure tls = Platform::TlsFailure::kNone;
};

Outcome TlsFailed(Platform::TlsFailure eFailure) {
  Outcome outcome(PopOutcome::kTlsFailed);
  outcome.tls = eFailure;
  return outcome;
}

struct DialogueCase {
  DialogueCase(const char* pszName, std::vector<Exchange> script, std::vector<Call> callList, Outcome login = {})
      : name(pszName), server(std::move(script)), calls(std::move(callList)), outcome(std::move(login)) {}
  DialogueCase Closing() const {
    return With([](DialogueCase& c) { c.ending = Ending::kClose; });
  }
  DialogueCase ConnectTaking(uint32_t ms) const {
    return With([ms](DialogueCase& c) { c.connectMs = ms; });
  }
  DialogueCase Refused() const {
    return With([](DialogueCase& c) { c.bRefused = true; });
  }
  DialogueCase User(std::string text) const {
    return With([&](DialogueCase& c) { c.user = text; });
  }
  DialogueCase Password(std::string text) const {
    return With([&](DialogueCase& c) { c.password = text; });
  }
  DialogueCase Stls() const {
    return With([](DialogueCase& c) { c.security = Common::ServerSecurity::kStartTls; });
  }

  const char* name;
  std::vector<Exchange> server;
  std::vector<Call> calls;
  Outcome outcome;
  Ending ending = Ending::kHang;
  uint32_t connectMs = 0;  // how long the connection takes to come up
  bool bRefused = false;
  Common::ServerSecurity security = Common::ServerSecurity::kPlain;
  std::string user = "u";
  std::string password = "p";

 private:
  template <typename F>
  DialogueCase With(F change) const {
    DialogueCase c = *this;
    change(c);
    return c;
  }
};

void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.name; }

std::vector<Exchange> LoggedIn(std::vector<Exchange> more) {
  std::vector<Exchange> script{{"", "+OK ready\r\n"}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "+OK in\r\n"}};
  script.insert(script.end(), more.begin(), more.end());
  return script;
}

const Call kLogin{Op::kLogin};

// Refusals without a reply: none came, or the text was never sent.
const Outcome kTimedOut{PopOutcome::kConnectTimedOut};
const Outcome kNoAnswer{PopOutcome::kNoAnswer};
const Outcome kUserRefused{PopOutcome::kUserRefused};
const Outcome kPasswordRefused{PopOutcome::kPasswordRefused};

// Hands out the prepared channel once (none: the connection is refused);
// the connection takes its time on the test clock.
class CTranscriptConnector final : public IChannelConnector {
 public:
  CTranscriptConnector(CMemoryChannel* channel, CFakeClock& clock, uint32_t connectMs)
      : m_pChannel(channel), m_clock(clock), m_nConnectMs(connectMs) {}

  std::unique_ptr<IChannel> Connect(const std::string& host, int port, uint32_t) override {
    m_strHost = host;
    m_nPort = port;
    m_clock.Advance(m_nConnectMs);
    if (m_pChannel == nullptr) return nullptr;
    return std::make_unique<CBorrowedChannel>(*std::exchange(m_pChannel, nullptr));
  }

  std::string m_strHost;
  int m_nPort = 0;

 private:
  CMemoryChannel* m_pChannel;
  CFakeClock& m_clock;
  uint32_t m_nConnectMs;
};

class PopDialogueTest : public ::testing::TestWithParam<DialogueCase> {
 protected:

  // The whole dialogue, with the server's stream cut at 'split' (0: not).
  void Run(const DialogueCase& c, size_t split) {
    CFakeClock clock(2024, 4, 1, 9, 0, 0);
    clock.SetTick(0xFFFFF000u);  // the tick counter wraps during the dialogue
    std::vector<CMemoryChannel::Step> steps;
    std::string expectedSent;
    size_t offset = 0;
    std::vector<std::pair<size_t, uint32_t>> silences;
    for (const Exchange& exchange : c.server) {
      std::string reply;
      for (const Piece& piece : exchange.pieces) {
        if (piece.silenceMs != 0) silences.emplace_back(offset + reply.size(), piece.silenceMs);
        reply += piece.bytes;
      }
      offset += reply.size();
      expectedSent += exchange.strLine;
      steps.push_back({exchange.strLine, reply});
    }
    CMemoryChannel transcript(steps);
    CMemoryChannel* channel = &transcript;
    for (const auto& [at, ms] : silences) channel->SilenceAt(at, ms);
    if (split != 0) channel->SplitAt(split);
    if (c.ending == Ending::kClose) channel->CloseAfterPending();
    channel->m_onWait = [&clock](uint32_t ms) { clock.Advance(ms); };
    CTranscriptConnector connector(c.bRefused ? nullptr : channel, clock, c.connectMs);

    CPopClient client;
    client.SetConnector(&connector);
    client.SetSecurity(c.security);
    PopLoginOutcome login;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      const Call& call = c.calls[i];
      SCOPED_TRACE("call " + std::to_string(i));
      std::string text = "stale";
      int result = -1;
      const uint32_t start = clock.TickCount();
      switch (call.op) {
        case Op::kLogin:
          login = client.Login("mail.example", 110, c.user, c.password);
          result = login.LoggedIn() ? 1 : 0;
          text.clear();
          break;
        case Op::kStat:
          result = client.Stat(text);
          break;
        case Op::kSubject: {
          std::string header = "stale";
          result = client.GetHeader(call.number, header);
          text = MimeFieldValueAsWritten(header, "Subject");
          break;
        }
        case Op::kRetrieve:
          result = client.Retrieve(call.number, text);
          break;
        case Op::kUidl:
          result = client.GetUniqueId(call.number, text);
          break;
        case Op::kDelete:
          result = client.Delete(call.number);
          text.clear();
          break;
        case Op::kQuit:
          client.Quit();
          result = call.result;
          text.clear();
          break;
      }
      EXPECT_EQ(result, call.result);
      EXPECT_TRUE(text == call.text) << "got \"" << text << "\"";
      EXPECT_EQ(clock.TickCount() - start, call.ticks);
    }
    EXPECT_EQ(login.eOutcome, c.outcome.what);
    EXPECT_EQ(login.strReply, c.outcome.reply);
    EXPECT_EQ(login.eTlsFailure, c.outcome.tls);
    EXPECT_EQ(connector.m_strHost, "mail.example");
    EXPECT_EQ(connector.m_nPort, 110);
    if (!c.bRefused) {
      EXPECT_EQ(channel->m_strSent, expectedSent);
      EXPECT_EQ(channel->m_mismatches, Lines{});
    }
  }
};

TEST_P(PopDialogueTest, RunsAsScripted) {
  const DialogueCase& c = GetParam();
  size_t streamBytes = 0;
  for (const Exchange& exchange : c.server) {
    for (const Piece& piece : exchange.pieces) streamBytes += piece.bytes.size();
  }
  {
    SCOPED_TRACE("whole");
    Run(c, 0);
  }
  for (size_t split = 1; split < streamBytes && !HasFailure(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    Run(c, split);
  }
}

const std::string kNoText;

// --- Connecting and logging in ---------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Login, PopDialogueTest,
    ::testing::Values(
        DialogueCase("LoggedIn", LoggedIn({{"quit\r\n", "+OK bye\r\n"}}), {kLogin, {Op::kQuit}}).Closing(),
        // 20 s of silence for the greeting end the login: a silent server
        // is asked nothing (no USER), and it is no user error.
        DialogueCase("GreetingThatNeverComesEndsTheLogin", {{"", ""}},
                     {{Op::kLogin, 0, kNoText, 20000}, {Op::kQuit}}, kNoAnswer),
        // The greeting wait runs inside the connection wait: a greeting
        // that comes too late for it fails the login although the
        // connection is up, and nothing is sent.
        DialogueCase("GreetingLaterThanTheConnectionWait", {{"", {{"+OK\r\n", 19999}}}},
                     {{Op::kLogin, 0, kNoText, 30000}, {Op::kQuit}}, kTimedOut)
            .ConnectTaking(10001),
        DialogueCase("GreetingJustWithinTheConnectionWait",
                     {{"", {{"+OK\r\n", 19999}}}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "+OK\r\n"}},
                     {{Op::kLogin, 1, kNoText, 29999}})
            .ConnectTaking(10000),
        DialogueCase("SlowConnectionAndNoGreeting", {}, {{Op::kLogin, 0, kNoText, 35000}}, kNoAnswer)
            .ConnectTaking(15000),
        // STLS: its reply read within the silence and the connection wait;
        // anything but a bare "+OK" line fails the login before the name
        // or the password goes out.
        DialogueCase("StlsRefused", {{"", "+OK ready\r\n"}, {"stls\r\n", "-ERR no\r\n"}},
                     {{Op::kLogin, 0}, {Op::kQuit}}, TlsFailed(Platform::TlsFailure::kNotOffered))
            .Stls(),
        // However the stream is cut, the bytes behind the reply are seen:
        // in the same read, or waiting when the switch begins.
        DialogueCase("StlsReplyWithBytesBehindIt", {{"", "+OK ready\r\n"}, {"stls\r\n", "+OK go\r\n+OK in\r\n"}},
                     {{Op::kLogin, 0}, {Op::kQuit}}, TlsFailed(Platform::TlsFailure::kInjected))
            .Stls(),
        DialogueCase("StlsReplyNeverComes", {{"", "+OK ready\r\n"}, {"stls\r\n", ""}},
                     {{Op::kLogin, 0, kNoText, 20000}, {Op::kQuit}}, TlsFailed(Platform::TlsFailure::kTimedOut))
            .Stls(),
        DialogueCase("StlsReplyCutOffByTheConnectionWait", {{"", {{"+OK ready\r\n", 18000}}}, {"stls\r\n", "+OK"}},
                     {{Op::kLogin, 0, kNoText, 30000}, {Op::kQuit}}, TlsFailed(Platform::TlsFailure::kTimedOut))
            .Stls()
            .ConnectTaking(2000),
        DialogueCase("ClosedInsteadOfTheStlsReply", {{"", "+OK ready\r\n"}, {"stls\r\n", "+OK"}},
                     {{Op::kLogin, 0}, {Op::kQuit}}, TlsFailed(Platform::TlsFailure::kClosed))
            .Stls()
            .Closing(),
        // Refused, or no connection within the wait: Quit has nothing to say.
        DialogueCase("NoConnection", {}, {{Op::kLogin, 0}, {Op::kQuit}, {Op::kStat, 0}}, kTimedOut)
            .Refused(),
        // The greeting's text is not looked at.
        DialogueCase("NegativeGreetingIsNotLookedAt",
                     {{"", "-ERR go away\r\n"}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "+OK\r\n"}}, {kLogin}),
        DialogueCase("ClosedAfterTheGreeting", {{"", "+OK\r\n"}, {"user u\r\n", ""}}, {{Op::kLogin, 0}, {Op::kQuit}},
                     kUserRefused)
            .Closing(),
        // A refused name or password leaves the connection greeted: QUIT
        // still goes out, but no mailbox command does.
        DialogueCase("UserRefused", {{"", "+OK\r\n"}, {"user u\r\n", "-ERR who\r\n"}, {"quit\r\n", "+OK\r\n"}},
                     {{Op::kLogin, 0}, {Op::kStat, 0}, {Op::kQuit}},
                     {PopOutcome::kUserRefused, "-ERR who\r\n"}),
        DialogueCase("LowerCaseOkIsNoAcceptance", {{"", "+OK\r\n"}, {"user u\r\n", "+ok\r\n"}, {"quit\r\n", "+OK\r\n"}},
                     {{Op::kLogin, 0}, {Op::kQuit}}, {PopOutcome::kUserRefused, "+ok\r\n"}),
        DialogueCase(
            "PasswordRefused",
            {{"", "+OK\r\n"}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "-ERR bad\r\n"}, {"quit\r\n", "+OK\r\n"}},
            {{Op::kLogin, 0}, {Op::kRetrieve, 0}, {Op::kDelete, 0}, {Op::kQuit}},
            {PopOutcome::kPasswordRefused, "-ERR bad\r\n"}),
        DialogueCase("PasswordReplyNeverComes", {{"", "+OK\r\n"}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", ""}},
                     {{Op::kLogin, 0, kNoText, 20000}, {Op::kQuit}}, kPasswordRefused),
        // A line break would end the command early and smuggle in one of
        // its own: such a name or password is never sent.
        DialogueCase("UserWithALineBreak", {{"", "+OK\r\n"}, {"quit\r\n", "+OK\r\n"}}, {{Op::kLogin, 0}, {Op::kQuit}},
                     kUserRefused)
            .User("u\r\ndele 1"),
        DialogueCase("PasswordWithANul", {{"", "+OK\r\n"}, {"user u\r\n", "+OK\r\n"}, {"quit\r\n", "+OK\r\n"}},
                     {{Op::kLogin, 0}, {Op::kQuit}}, kPasswordRefused)
            .Password("p\0q"s)),
    [](const ::testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.name); });

// --- Single-line commands ----------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Commands, PopDialogueTest,
    ::testing::Values(
        DialogueCase("StatAndDelete",
                     LoggedIn({{"stat\r\n", "+OK 4 120\r\n"}, {"dele 3\r\n", "+OK gone\r\n"}, {"quit\r\n", "+OK\r\n"}}),
                     {kLogin, {Op::kStat, 1, "4 120\r\n"}, {Op::kDelete, 1, kNoText, 0, 3}, {Op::kQuit}})
            .Closing(),
        // The id runs from after the number to the end of the printable
        // characters; a server without UIDL answers -ERR and the dialogue
        // goes on.
        DialogueCase("UniqueIds",
                     LoggedIn({{"uidl 2\r\n", "+OK 2 whqtswO00WBw418f9t5JxYwZ\r\n"},
                               {"uidl 3\r\n", "+OK  3  <a.b@c>  \r\n"},
                               {"uidl 4\r\n", "-ERR unknown command\r\n"},
                               {"stat\r\n", "+OK 4 120\r\n"},
                               {"quit\r\n", "+OK\r\n"}}),
                     {kLogin,
                      {Op::kUidl, 1, "whqtswO00WBw418f9t5JxYwZ", 0, 2},
                      {Op::kUidl, 1, "<a.b@c>", 0, 3},
                      {Op::kUidl, 0, kNoText, 0, 4},
                      {Op::kStat, 1, "4 120\r\n"},
                      {Op::kQuit}})
            .Closing(),
        // An answer that is no id of the message asked for fails the call
        // and the dialogue goes on: another message's number, no number, no
        // id, bytes outside 0x21..0x7E in or after it, an id past 70
        // characters.
        DialogueCase("UniqueIdsThatAreNot",
                     LoggedIn({{"uidl 1\r\n", "+OK 2 id-of-2\r\n"},
                               {"uidl 1\r\n", "+OK 11 id-of-11\r\n"},
                               {"uidl 1\r\n", "+OK id-of-1\r\n"},
                               {"uidl 1\r\n", "+OK 1\r\n"},
                               {"uidl 1\r\n", "+OK 1 \r\n"},
                               {"uidl 1\r\n", "+OK 1 id\x80of-1\r\n"},
                               {"uidl 1\r\n", "+OK 1 id of 1\r\n"},
                               {"uidl 1\r\n", "+OK 1 id\tof-1\r\n"},
                               {"uidl 1\r\n", "+OK 1 " + std::string(71, 'x') + "\r\n"},
                               {"uidl 1\r\n", "+OK 1 " + std::string(70, 'x') + "\r\n"},
                               {"quit\r\n", "+OK\r\n"}}),
                     {kLogin,
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, CPopClient::kUidlInvalid, kNoText, 0, 1},
                      {Op::kUidl, 1, std::string(70, 'x'), 0, 1},
                      {Op::kQuit}})
            .Closing(),
        // "+OK" is case-sensitive.
        DialogueCase("NegativeReplies",
                     LoggedIn({{"stat\r\n", "-ERR busy\r\n"},
                               {"dele 3\r\n", "-ERR no\r\n"},
                               {"stat\r\n", "+ok 1 2\r\n"},
                               {"quit\r\n", "+OK\r\n"}}),
                     {kLogin, {Op::kStat, 0}, {Op::kDelete, 0, kNoText, 0, 3}, {Op::kStat, 0}, {Op::kQuit}})
            .Closing(),
        // Bytes after the end of a reply, and bytes the server sends
        // unasked, belong to no reply.
        DialogueCase("BytesBetweenRepliesBelongToNoReply",
                     {{"", "+OK ready\r\n"},
                      {"user u\r\n", "+OK\r\n"},
                      {"pass p\r\n", "+OK in\r\n+OK late\r\n"},
                      {"stat\r\n", "+OK 4 120\r\n"}},
                     {kLogin, {Op::kStat, 1, "4 120\r\n"}}),
        // After QUIT every command fails at once and sends nothing.
        DialogueCase("NothingAfterQuit", LoggedIn({{"quit\r\n", "+OK bye\r\n"}}),
                     {kLogin,
                      {Op::kQuit},
                      {Op::kStat, 0},
                      {Op::kRetrieve, 0},
                      {Op::kSubject, 0},
                      {Op::kDelete, 0},
                      {Op::kQuit}}),
        // A reply that never comes puts the dialogue out of step: nothing
        // more is sent, not even QUIT, and nothing more is waited for.
        DialogueCase("NothingAfterAMissingReply", LoggedIn({{"stat\r\n", "+OK 1"}}),
                     {kLogin, {Op::kStat, 0, kNoText, 20000}, {Op::kDelete, 0}, {Op::kQuit}}),
        DialogueCase("NothingAfterAClose", LoggedIn({{"dele 1\r\n", ""}}),
                     {kLogin, {Op::kDelete, 0}, {Op::kStat, 0}, {Op::kQuit}})
            .Closing(),
        DialogueCase("SubjectFromTop",
                     LoggedIn({{"top 9 1\r\n", "-ERR no such message\r\n"},
                               {"top 1 1\r\n", "+OK\r\nX: \x82Subject: no\r\nSubject: found\r\n\r\n.\r\n"}}),
                     {kLogin, {Op::kSubject, 0, kNoText, 0, 9}, {Op::kSubject, 1, "found"}}),
        DialogueCase("SubjectOfAMessageWithoutOne", LoggedIn({{"top 2 1\r\n", "+OK\r\nFrom: a\r\n\r\n.\r\n"}}),
                     {kLogin, {Op::kSubject, 1, kNoText, 0, 2}})),
    [](const ::testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.name); });

// --- RETR: multi-line replies, piece by piece --------------------------------

DialogueCase RetrieveCase(const char* name, std::vector<Piece> reply, int result, std::string message,
                          uint32_t ticks = 0, Ending ending = Ending::kHang) {
  DialogueCase c(name, LoggedIn({{"retr 1\r\n", std::move(reply)}}),
                 {kLogin, {Op::kRetrieve, result, std::move(message), ticks}});
  return ending == Ending::kClose ? c.Closing() : c;
}

INSTANTIATE_TEST_SUITE_P(
    Retrieve, PopDialogueTest,
    ::testing::Values(
        RetrieveCase("Whole", {{"+OK 9 octets\r\nSubject: x\r\n\r\nbody\r\n.\r\n"}}, 1,
                     "+OK 9 octets\r\nSubject: x\r\n\r\nbody\r\n.\r\n"),
        RetrieveCase("EmptyMessage", {{"+OK\r\n.\r\n"}}, 1, "+OK\r\n.\r\n"),
        RetrieveCase("TerminatorDelayedBetweenCrAndLf", {{"+OK\r\nhello\r"}, {"\n.\r\n", 500}}, 1,
                     "+OK\r\nhello\r\n.\r\n", 500),
        RetrieveCase("TerminatorDelayedAfterTheDot", {{"+OK\r\nhello\r\n."}, {"\r\n", 500}}, 1, "+OK\r\nhello\r\n.\r\n",
                     500),
        RetrieveCase("DotStuffingUndone", {{"+OK\r\n..leading\r\n...\r\nplain.\r\n..\r\n.\r\n"}}, 1,
                     "+OK\r\n.leading\r\n..\r\nplain.\r\n.\r\n.\r\n"),
        // Only a line after CR LF is stuffed: a dot after a bare LF (or a
        // bare CR) is the text's own, however the bytes arrive.
        RetrieveCase("DotAfterABareLineFeedKept", {{"+OK\r\nbare\n.kept\n..both\r\n..one\r\ncr\r.x\r\n.\r\n"}}, 1,
                     "+OK\r\nbare\n.kept\n..both\r\n.one\r\ncr\r.x\r\n.\r\n"),
        // "＝" is 0x81 0x81: bytes of the lead range before the terminator
        // that pair up as characters.
        RetrieveCase("DoubleByteTextBeforeTheTerminator", {{"+OK\r\n＝＝\r\n.\r\n"}}, 1, "+OK\r\n＝＝\r\n.\r\n"),
        // A lead byte before CR stands alone; UTF-8 text ends in such bytes
        // ("た" is E3 81 9F).
        RetrieveCase("LeadByteBeforeTheLineEnd", {{"+OK\r\nx\x81\r\n.\r\n"}}, 1, "+OK\r\nx\x81\r\n.\r\n"),
        RetrieveCase("EightBitLastLine", {{"+OK\r\n\xE3\x81\x9F\r\n.\r\n"}}, 1, "+OK\r\n\xE3\x81\x9F\r\n.\r\n"),
        RetrieveCase("NulBytesKept", {{"+OK\r\na\0b\r\n\0\r\n.\r\n"s}}, 1, "+OK\r\na\0b\r\n\0\r\n.\r\n"s),
        RetrieveCase("BytesAfterTheTerminatorAreNoPart", {{"+OK\r\nx\r\n.\r\n+OK stray\r\n"}}, 1, "+OK\r\nx\r\n.\r\n"),
        // A negative reply is one line: the wait ends with it, at once.
        RetrieveCase("NegativeReplyIsOneLine", {{"-ERR no such message\r\n"}}, 0, ""),
        RetrieveCase("NegativeReplyWithMoreLines", {{"-ERR no\r\nsome\r\n.\r\n"}}, 0, ""),
        RetrieveCase("LowerCaseOkIsNegative", {{"+ok\r\nx\r\n.\r\n"}}, 0, ""),
        RetrieveCase("CutInTheMiddle", {{"+OK\r\nhal"}}, 0, "", 20000),
        RetrieveCase("ServerClosesMidReply", {{"+OK\r\nhal"}}, 0, "", 0, Ending::kClose),
        RetrieveCase("StallLongerThanTheTimeOut", {{"+OK\r\nfirst\r\n"}, {".\r\n", 25000}}, 0, "", 20000),
        // Silences shorter than the time-out, but only a few bytes in
        // them: a drip, cut at the reply's deadline (20 s, and 1 s for
        // every 16 KiB). That each arrival starts the silence again, and a
        // slow real transfer is taken past 20 s, api/HostileTimingTest.cpp
        // shows (too many bytes for a table that splits at every byte).
        RetrieveCase("SilencesShorterThanTheTimeOutStillEndAtTheDeadline",
                     {{"+OK\r\n"}, {"a\r\n", 15000}, {"b\r\n", 15000}, {".\r\n", 15000}}, 0, "", 20000)),
    [](const ::testing::TestParamInfo<DialogueCase>& info) { return std::string(info.param.name); });

// What Dovecot does to a stored message: LF becomes CR LF, and lines that
// begin with a dot get a second one, which Retrieve takes off again.
TEST(PopClientDovecotTest, RetrieveGivesTheMessageAsStored) {
  CInstantSleepClock clock;
  CDovecotServer dovecot;
  dovecot.AddUser("alice", "secret");
  dovecot.Deliver("alice", "Subject: dots\n\n.hidden\n..double\n.\nend\n");
  CPopClient client;
  ASSERT_TRUE(client.Login("127.0.0.1", dovecot.Port(), "alice", "secret").LoggedIn());
  std::string message;
  ASSERT_EQ(client.Retrieve(1, message), 1);
  const std::string text = "Subject: dots\r\n\r\n.hidden\r\n..double\r\n.\r\nend\r\n";
  EXPECT_EQ(message.substr(message.find("\r\n") + 2), text + ".\r\n");
  EXPECT_EQ(message.substr(0, 4), "+OK ");
  std::string header;
  EXPECT_EQ(client.GetHeader(1, header), 1);
  EXPECT_EQ(MimeFieldValueAsWritten(header, "Subject"), "dots");
  client.Quit();
  EXPECT_EQ(client.State(), PopState::kDisconnected);
}

}  // namespace
