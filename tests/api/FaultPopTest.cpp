// The receiving exports against POP3 servers that misbehave, on loopback:
// replies cut at every byte of a short dialogue, stalls past each
// time-out, a connection that never completes, garbage, a 10 MB line, NUL
// bytes and 8-bit text. Every call returns its failure result within its
// time-out and a small margin, says so in a status line, writes nothing
// outside the mail folders, and the next job on the library works.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FaultSupport.h"
#include "api/ConnectionState.h"

namespace {

using fault::CStopwatch;
using fault::Lines;

// The replies of a short dialogue, in order: greeting, USER, PASS, STAT,
// RETR 1, QUIT.
const std::vector<std::string> kReplies = {
    "+OK ready\r\n", "+OK\r\n", "+OK logged in\r\n", "+OK 1 42\r\n",
    "+OK 42 octets\r\nSubject: s\r\n\r\nbody\r\n.\r\n", "+OK bye\r\n"};
const std::vector<std::string> kCommands = {"", "user alice", "pass secret", "stat", "retr 1", "quit"};

class FaultPopTest : public fault::CJobTest {};

class FaultPopCutTest : public FaultPopTest, public ::testing::WithParamInterface<size_t> {};

// The server sends the dialogue up to byte 'cut' of reply 'reply' and then
// closes the connection.
TEST_P(FaultPopCutTest, ReplyCutAtEveryByteFailsAtOnce) {
  const size_t reply = GetParam();
  for (size_t cut = 0; cut < kReplies[reply].size(); ++cut) {
    SCOPED_TRACE("reply " + std::to_string(reply) + " cut after " + std::to_string(cut) + " bytes");
    CScriptedServer server;
    for (size_t i = 0; i < reply; ++i) {
      if (i > 0) server.ExpectLine(kCommands[i]);
      server.Send(kReplies[i]);
    }
    if (reply > 0) server.ExpectLine(kCommands[reply]);
    server.Send(kReplies[reply].substr(0, cut)).Close();
    server.Start();
    m_status.Clear();

    CStopwatch watch;
    const int32_t connected = ConnectPopServer(0, server.Address().c_str(), "alice", "secret");
    EXPECT_EQ(connected, reply >= 3 ? 1 : 0);
    const int32_t count = RecvPopCount();
    EXPECT_EQ(count, reply >= 4 ? 1 : 0);
    const std::string content = TakeText(RecvPopMail(1));
    EXPECT_EQ(content, "");
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_LT(watch.Seconds(), 3.0) << "a closed connection must end every wait at once";

    Lines expected{"ログイン[" + server.Address() + "]..."};
    if (reply <= 1) expected.insert(expected.end(), {"POPユーザーエラー", "失敗"});
    if (reply == 2) expected.insert(expected.end(), {"POPパスワードエラー", "失敗"});
    if (reply <= 3) expected.push_back("ステータス取得失敗");
    expected.insert(expected.end(), {"メール取得失敗 No.1", "終了..."});
    EXPECT_EQ(m_status.Messages(), expected);
    EXPECT_EQ(LastTitle(), "失敗");
  }
  EXPECT_EQ(fault::OutsideMailFolders(Base()), Lines{});
  ExpectNextReceivingJobWorks();
}

INSTANTIATE_TEST_SUITE_P(Replies, FaultPopCutTest, ::testing::Range<size_t>(0, 5));

TEST_F(FaultPopTest, CutInTheQuitReplyStillEndsTheJobWell) {
  for (size_t cut = 0; cut < kReplies[5].size(); ++cut) {
    CScriptedServer server;
    for (size_t i = 0; i < 5; ++i) {
      if (i > 0) server.ExpectLine(kCommands[i]);
      server.Send(kReplies[i]);
    }
    server.ExpectLine("quit").Send(kReplies[5].substr(0, cut)).Close();
    server.Start();
    CStopwatch watch;
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
    EXPECT_EQ(RecvPopCount(), 1);
    EXPECT_EQ(TakeText(RecvPopMail(1)), "body\r\n.\r\n");
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_LT(watch.Seconds(), 3.0);
    EXPECT_EQ(LastTitle(), "成功");
  }
}

// The text is converted where the reply lies, from the reply's start on,
// when the status line and the header leave room before the content for
// what a host string needs there; shorter replies (a server that says only
// "+OK", a message with little or no header) and rejoined flowed text take
// another way. Both give the same text.
TEST_F(FaultPopTest, ShortRepliesGiveTheirWholeText) {
  struct Case {
    std::string reply;
    std::string text;
  };
  const Case cases[] = {
      {"+OK\r\n\r\nbody\r\n.\r\n", "body\r\n.\r\n"},
      {"+OK\r\nA: \r\n\r\nab\r\n.\r\n", "ab\r\n.\r\n"},
      {"+OK\r\nA: b\r\n\r\nab\r\n.\r\n", "ab\r\n.\r\n"},
      {"+OK\r\n\r\n\x1b$BF|K\\\x1b(B\r\n.\r\n", "日本\r\n.\r\n"},
      {"+OK\r\nA: b\r\n\r\n\x1b$BF|K\\\x1b(Bx\r\n.\r\n", "日本x\r\n.\r\n"},
      {"+OK 9 octets\r\nSubject: s\r\n\r\n\x1b$BF|\x1b(B\r\n..x\r\n.\r\n", "日\r\n.x\r\n.\r\n"},
      {"+OK\r\nContent-Type: text/plain; format=flowed\r\n\r\na \r\nb\r\n.\r\n", "a b\r\n.\r\n"},
      {"+OK\r\n\r\n.\r\n", ".\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reply));
    CScriptedServer server;
    server.Send(kReplies[0]).ExpectLine("user alice").Send(kReplies[1]).ExpectLine("pass secret");
    server.Send(kReplies[2]).ExpectLine("retr 1").Send(c.reply).ExpectLine("quit").Send(kReplies[5]);
    server.Start();
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
    char* text = RecvPopMail(1);
    EXPECT_EQ(HostStringByteLen(text), c.text.size());
    EXPECT_EQ(text[c.text.size()], '\0');
    EXPECT_EQ(TakeText(text), c.text);
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_EQ(LastTitle(), "成功");
  }
}

// Replies that are no POP3 at all, or extreme: each call ends quickly with
// its result and line.
struct OddReplyCase {
  const char* name;
  std::string greeting;
  std::string userReply;
  int32_t connected;
  const char* failureLine;  // null when the login succeeds
  std::string reasonLine = {};  // the refusal shown after it
};

class FaultPopOddReplyTest : public FaultPopTest, public ::testing::WithParamInterface<OddReplyCase> {};

TEST_P(FaultPopOddReplyTest, LoginEndsWithItsResult) {
  const OddReplyCase& c = GetParam();
  CScriptedServer server;
  server.Send(c.greeting).ExpectLine("user alice").Send(c.userReply);
  if (c.connected) server.ExpectLine("pass secret").Send("+OK\r\n");
  server.ExpectLine("quit").Send("+OK\r\n").Hang();
  server.Start();
  CStopwatch watch;
  EXPECT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), c.connected);
  EXPECT_LT(watch.Seconds(), 5.0);
  Lines expected{"ログイン[" + server.Address() + "]..."};
  if (c.failureLine != nullptr) expected.push_back(c.failureLine);
  if (!c.reasonLine.empty()) expected.push_back(c.reasonLine);
  if (c.failureLine != nullptr) expected.push_back("失敗");
  EXPECT_EQ(m_status.Messages(), expected);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_LT(watch.Seconds(), 5.0);
  EXPECT_EQ(fault::OutsideMailFolders(Base()), Lines{});
  ExpectNextReceivingJobWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FaultPopOddReplyTest,
    ::testing::Values(
        OddReplyCase{"Garbage", std::string("\x00\xff\x1b$B garbage\r\n", 15), "\xde\xad\xbe\xef\r\n", 0,
                     "POPユーザーエラー", "POP認証失敗[\xde\xad\xbe\xef]"},
        OddReplyCase{"LowerCaseOk", "+OK\r\n", "+ok\r\n", 0, "POPユーザーエラー", "POP認証失敗[+ok]"},
        OddReplyCase{"TenMegabyteLine", "+OK\r\n", std::string(10u << 20, 'A') + "\r\n", 0, "POPユーザーエラー"},
        // Past the 64 KiB line cap the greeting ends the connection.
        OddReplyCase{"TenMegabyteGreeting", "+OK " + std::string(10u << 20, 'g') + "\r\n", "+OK\r\n", 0,
                     "POPユーザーエラー"},
        OddReplyCase{"NulInTheReply", "+OK\r\n", std::string("+OK\0\0 fine\r\n", 12), 1, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Message texts that are hard on the reply collection.
struct OddMessageCase {
  const char* name;
  std::string wire;      // the RETR reply as the server sends it
  std::string expected;  // what RecvPopMail gives
};

class FaultPopOddMessageTest : public FaultPopTest, public ::testing::WithParamInterface<OddMessageCase> {};

TEST_P(FaultPopOddMessageTest, MessageComesBackWhole) {
  const OddMessageCase& c = GetParam();
  CScriptedServer server;
  server.Send("+OK\r\n")
      .ExpectLine("user alice")
      .Send("+OK\r\n")
      .ExpectLine("pass secret")
      .Send("+OK\r\n")
      .ExpectLine("retr 1")
      .Send(c.wire)
      .ExpectLine("quit")
      .Send("+OK\r\n")
      .Close();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  CStopwatch watch;
  const std::string content = TakeText(RecvPopMail(1));
  EXPECT_LT(watch.Seconds(), 5.0);
  EXPECT_EQ(content.size(), c.expected.size());
  EXPECT_TRUE(content == c.expected);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), "成功");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FaultPopOddMessageTest,
    ::testing::Values(
        // UTF-8 text whose last character ends in a byte of the Shift_JIS
        // lead range ("た" is E3 81 9F): the terminating line is still seen.
        OddMessageCase{"EightBitLastLine", "+OK\r\n\r\n\xE3\x81\x9F\r\n.\r\n", "\xE3\x81\x9F\r\n.\r\n"},
        OddMessageCase{"LeadByteBeforeTheEnd", "+OK\r\n\r\nx\x81\r\n.\r\n", "x\x81\r\n.\r\n"},
        OddMessageCase{"TenMegabyteLine", "+OK\r\n\r\n" + std::string(10u << 20, 'L') + "\r\n.\r\n",
                       std::string(10u << 20, 'L') + "\r\n.\r\n"},
        // The text is handed over up to its first NUL byte.
        OddMessageCase{"NulBytes", std::string("+OK\r\n\r\nab\0cd\r\n.\r\n", 17), "ab"},
        OddMessageCase{"StuffedDotsAndDotLines", "+OK\r\n\r\n..\r\n...x\r\n.\r\n", ".\r\n..x\r\n.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultPopTest, EightBitSubjectLineIsCutAtItsOwnLineEnd) {
  CScriptedServer server;
  server.Send("+OK\r\n")
      .ExpectLine("user alice")
      .Send("+OK\r\n")
      .ExpectLine("pass secret")
      .Send("+OK\r\n")
      .ExpectLine("top 1 1")
      .Send("+OK\r\nSubject: \xE3\x83\x88\r\nFrom: x\r\n\r\n.\r\n")
      .ExpectLine("quit")
      .Send("+OK\r\n")
      .Close();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(TakeText(RecvPopSubject(1)), "\xE3\x83\x88");
  EXPECT_EQ(DisConnectPopServer(), 1);
}

TEST_F(FaultPopTest, RefusedConnectionFailsAtOnce) {
  const std::string address = "127.0.0.1:" + std::to_string(CScriptedServer::UnusedPort());
  CStopwatch watch;
  EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 0);
  EXPECT_EQ(RecvPopCount(), 0);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_LT(watch.Seconds(), 2.0);
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ログイン[" + address + "]...", "POP接続タイムアウト", "失敗", "ステータス取得失敗", "終了..."}));
  EXPECT_TRUE(LogMentions("POP接続タイムアウト"));
  ExpectNextReceivingJobWorks();
}

// --- Servers that stall past a time-out (about 20 to 40 s each; CTest
// runs them in parallel).

TEST_F(FaultPopTest, SlowGreetingNeverSent) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  CStopwatch watch;
  // The greeting wait (20 s of silence) ends the login: a server that says
  // nothing is asked nothing, and it is a time-out, not a user error.
  EXPECT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 0);
  const double seconds = watch.Seconds();
  EXPECT_GE(seconds, 19.5);
  EXPECT_LT(seconds, 23.0);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + server.Address() + "]...", "接続失敗[応答がありません]",
                                        "POP接続タイムアウト", "失敗"}));
  EXPECT_TRUE(server.Lines().empty());
  EXPECT_EQ(DisConnectPopServer(), 1);
  ExpectNextReceivingJobWorks();
}

TEST_F(FaultPopTest, SlowConnectionThatNeverCompletes) {
  // A listener whose accept queue is full drops the SYN: the connect
  // neither succeeds nor fails.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  CStopwatch watch;
  EXPECT_EQ(ConnectPopServer(0, host.c_str(), "alice", "secret"), 0);
  const double seconds = watch.Seconds();
  EXPECT_GE(seconds, 29.5);
  EXPECT_LT(seconds, 33.0);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + host + "]...", "POP接続タイムアウト", "失敗"}));
  EXPECT_EQ(DisConnectPopServer(), 1);
  for (int fd : fillers) ::close(fd);
  ::close(listener);
  ExpectNextReceivingJobWorks();
}

TEST_F(FaultPopTest, SlowPasswordReply) {
  CScriptedServer server;
  server.Send("+OK\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Hang();
  server.Start();
  CStopwatch watch;
  EXPECT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 0);
  const double seconds = watch.Seconds();
  EXPECT_GE(seconds, 19.5);
  EXPECT_LT(seconds, 23.0);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + server.Address() + "]...", "POPパスワードエラー", "失敗"}));
  EXPECT_EQ(DisConnectPopServer(), 1);
  ExpectNextReceivingJobWorks();
}

TEST_F(FaultPopTest, SlowMessageStallsHalfWay) {
  CScriptedServer server;
  server.Send("+OK\r\n")
      .ExpectLine("user alice")
      .Send("+OK\r\n")
      .ExpectLine("pass secret")
      .Send("+OK\r\n")
      .ExpectLine("retr 1")
      .Send("+OK\r\nSubject: half\r\n\r\nthe first half")
      .Hang();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  CStopwatch watch;
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
  const double seconds = watch.Seconds();
  EXPECT_GE(seconds, 19.5);
  EXPECT_LT(seconds, 23.0);
  EXPECT_EQ(m_status.Messages().back(), "メール取得失敗 No.1");
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
  EXPECT_EQ(fault::OutsideMailFolders(Base()), Lines{});
  ExpectNextReceivingJobWorks();
}

}  // namespace
