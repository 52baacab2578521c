// CPopClient against servers that misbehave in ways real servers rarely do,
// and against Dovecot for what a real server does to message text.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <thread>  // std::chrono

#include <string>
#include <vector>

#include "api/Globals.h"
#include "platform/AsyncSocket.h"
#include "platform/Clock.h"
#include "pop3/PopClient.h"
#include "pop3/ScaledClock.h"
#include "support/DovecotServer.h"
#include "support/InstantSleepClock.h"
#include "support/RecordingBackend.h"
#include "support/ScriptedServer.h"
#include "support/StatusCapture.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Ticks of the scaled clock run ten times faster than real time.
constexpr uint32_t kScale = 10;

void AcceptLogin(CScriptedServer& server) {
  server.Send("+OK ready\r\n").ExpectLine("user u").Send("+OK\r\n").ExpectLine("pass p").Send("+OK in\r\n");
}

// A window for the login's status lines, captured without their time.
class PopClientTest : public ::testing::Test {
 protected:
  PopClientTest() : m_home(true) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    g_dlgMsg.Create();
  }
  ~PopClientTest() override {
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
  }
  CTempDir m_home;
  CStatusCapture m_status;
};

TEST_F(PopClientTest, GreetingThatNeverComesEndsInAUserError) {
  CScaledClock clock(kScale);
  CScriptedServer server;
  server.Hang();
  server.Start();
  CPopClient client;
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 0);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  // 20 s for the greeting (within the 30 s connection wait), then 20 s for
  // the USER reply.
  EXPECT_GE(elapsed, 40000u);
  EXPECT_LT(elapsed, 46000u);
  EXPECT_EQ(m_status.Messages(), Lines{"POPユーザーエラー"});
}

// The greeting wait runs inside the connection wait, and the time is looked
// at when it returns: a greeting that never comes outlasts a shorter
// connection wait, which then fails although the connection is up.
TEST_F(PopClientTest, GreetingWaitBeyondTheConnectionTimeOutFailsIt) {
  CScaledClock clock(kScale);
  CScriptedServer server;
  server.Hang();
  server.Start();
  CPopClient client;
  ASSERT_TRUE(client.Create());
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(client.WaitConnected(10000), 0);
  EXPECT_GE(Platform::GetTickCount32() - start, 20000u);
  EXPECT_EQ(client.m_bConnected, 1);
}

TEST_F(PopClientTest, RefusedConnectionEndsTheWaitAtOnce) {
  CPopClient client;
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(client.Login("127.0.0.1", CScriptedServer::UnusedPort(), "u", "p"), 0);
  EXPECT_LT(Platform::GetTickCount32() - start, 1000u);
  EXPECT_EQ(m_status.Messages(), Lines{"POP接続タイムアウト"});
  // Nothing was logged in: Quit sends nothing, and closes the socket.
  client.Quit();
  EXPECT_EQ(client.m_hSocket, Platform::kInvalidSocket);
}

TEST_F(PopClientTest, NegativeRepliesToSingleLineCommands) {
  CScriptedServer server;
  AcceptLogin(server);
  server.ExpectLine("stat").Send("-ERR busy\r\n").ExpectLine("dele 3").Send("-ERR no\r\n")
      .ExpectLine("stat").Send("+ok 1 2\r\n").ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  std::string text = "stale";
  EXPECT_EQ(client.Stat(text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(client.Delete(3), 0);
  EXPECT_EQ(client.Stat(text), 0);  // "+OK" is case-sensitive
  client.Quit();
  EXPECT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty()) << server.Errors().front();
}

TEST_F(PopClientTest, BytesArrivingBetweenWaitsBelongToNoReply) {
  CScriptedServer server;
  AcceptLogin(server);
  server.Send("+OK late tail\r\n").ExpectLine("stat").Send("+OK 4 120\r\n").Hang();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  // The host's own message loop runs and the stray line is staged...
  for (int i = 0; i < 20; ++i) Platform::WaitForMessages(10);
  // ...and thrown away when the next wait starts.
  std::string text;
  EXPECT_EQ(client.Stat(text), 1);
  EXPECT_EQ(text, "4 120\r\n");
}

TEST_F(PopClientTest, QuitEndsEveryWaitAtOnce) {
  CScriptedServer server;
  AcceptLogin(server);
  server.ExpectLine("quit").Send("+OK bye\r\n").Hang();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  client.Quit();
  EXPECT_EQ(client.m_hSocket, Platform::kInvalidSocket);
  const uint32_t start = Platform::GetTickCount32();
  std::string reply;
  EXPECT_EQ(client.WaitReply(reply, "\r\n", 20000), 0);
  EXPECT_EQ(client.WaitConnected(30000), 0);
  EXPECT_LT(Platform::GetTickCount32() - start, 100u);
  EXPECT_EQ(server.Lines(), (Lines{"user u", "pass p", "quit"}));
}

TEST_F(PopClientTest, IPv6Literal) {
  CScriptedServer server(/*bIpv6=*/true);
  AcceptLogin(server);
  server.ExpectLine("stat").Send("+OK 2 20\r\n").Hang();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("::1", server.Port(), "u", "p"), 1);
  std::string text;
  EXPECT_EQ(client.Stat(text), 1);
  EXPECT_EQ(text, "2 20\r\n");
}

// --- Multi-line replies, piece by piece -----------------------------------

struct Piece {
  std::string bytes;
  uint32_t pauseAfterMs;  // scaled milliseconds before the next piece
};

enum class Ending { kHang, kClose };

struct RetrieveCase {
  const char* name;
  std::vector<Piece> pieces;
  Ending ending;
  int result;
  std::string message;   // Retrieve's output
  uint32_t minTicks;     // scaled time the call took, at least...
  uint32_t maxTicks;     // ...and below
};

class RetrieveTest : public PopClientTest, public ::testing::WithParamInterface<RetrieveCase> {};

TEST_P(RetrieveTest, CollectsTheReply) {
  const RetrieveCase& c = GetParam();
  CScaledClock clock(kScale);
  CScriptedServer server;
  AcceptLogin(server);
  server.ExpectLine("retr 1");
  for (const Piece& piece : c.pieces) {
    server.Send(piece.bytes);
    if (piece.pauseAfterMs != 0) server.Sleep(static_cast<int>(clock.RealMs(piece.pauseAfterMs)));
  }
  if (c.ending == Ending::kClose) {
    server.Close();
  } else {
    server.Hang();
  }
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  std::string message = "stale";
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(client.Retrieve(1, message), c.result);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  EXPECT_EQ(message, c.message);
  EXPECT_GE(elapsed, c.minTicks);
  EXPECT_LT(elapsed, c.maxTicks);
}

constexpr uint32_t kAtOnce = 5000;  // well below the 20 s reply time-out

INSTANTIATE_TEST_SUITE_P(
    Replies, RetrieveTest,
    ::testing::Values(
        RetrieveCase{"Whole", {{"+OK 9 octets\r\nSubject: x\r\n\r\nbody\r\n.\r\n", 0}}, Ending::kHang, 1,
                     "+OK 9 octets\r\nSubject: x\r\n\r\nbody\r\n.\r\n", 0, kAtOnce},
        RetrieveCase{"EmptyMessage", {{"+OK\r\n.\r\n", 0}}, Ending::kHang, 1, "+OK\r\n.\r\n", 0, kAtOnce},
        RetrieveCase{"TerminatorSplitBetweenCrAndLf", {{"+OK\r\nhello\r", 500}, {"\n.\r\n", 0}}, Ending::kHang, 1,
                     "+OK\r\nhello\r\n.\r\n", 500, kAtOnce},
        RetrieveCase{"TerminatorSplitAfterTheDot", {{"+OK\r\nhello\r\n.", 500}, {"\r\n", 0}}, Ending::kHang, 1,
                     "+OK\r\nhello\r\n.\r\n", 500, kAtOnce},
        RetrieveCase{"DotStuffingUndone", {{"+OK\r\n..leading\r\n...\r\nplain.\r\n.\r\n", 0}}, Ending::kHang, 1,
                     "+OK\r\n.leading\r\n..\r\nplain.\r\n.\r\n", 0, kAtOnce},
        // "＝" is 0x81 0x81: bytes of the lead range before the terminator
        // that pair up as characters.
        RetrieveCase{"DoubleByteTextBeforeTheTerminator", {{"+OK\r\n＝＝\r\n.\r\n", 0}}, Ending::kHang, 1,
                     "+OK\r\n＝＝\r\n.\r\n", 0, kAtOnce},
        RetrieveCase{"NulBytesKept", {{"+OK\r\na\0b\r\n\0\r\n.\r\n"s, 0}}, Ending::kHang, 1,
                     "+OK\r\na\0b\r\n\0\r\n.\r\n"s, 0, kAtOnce},
        RetrieveCase{"BytesAfterTheTerminatorAreNoPart", {{"+OK\r\nx\r\n.\r\n+OK stray\r\n", 0}}, Ending::kHang, 1,
                     "+OK\r\nx\r\n.\r\n", 0, kAtOnce},
        RetrieveCase{"NegativeReplyIsOneLine", {{"-ERR no such message\r\n", 0}}, Ending::kHang, 0, "", 0, kAtOnce},
        RetrieveCase{"LowerCaseOkIsNegative", {{"+ok\r\nx\r\n.\r\n", 0}}, Ending::kHang, 0, "", 0, kAtOnce},
        RetrieveCase{"CutInTheMiddle", {{"+OK\r\nhal", 0}}, Ending::kHang, 0, "", 20000, 23000},
        RetrieveCase{"ServerClosesMidReply", {{"+OK\r\nhal", 0}}, Ending::kClose, 0, "", 0, kAtOnce},
        RetrieveCase{"StallLongerThanTheTimeOut", {{"+OK\r\nfirst\r\n", 25000}, {".\r\n", 0}}, Ending::kHang, 0, "",
                     20000, 23000},
        RetrieveCase{"SilencesShorterThanTheTimeOutKeepItAlive",
                     {{"+OK\r\n", 15000}, {"a\r\n", 15000}, {"b\r\n", 15000}, {".\r\n", 0}}, Ending::kHang, 1,
                     "+OK\r\na\r\nb\r\n.\r\n", 45000, 52000}),
    [](const ::testing::TestParamInfo<RetrieveCase>& info) { return std::string(info.param.name); });

TEST_F(PopClientTest, ClosedConnectionKeepsWhatArrived) {
  CScriptedServer server;
  AcceptLogin(server);
  server.ExpectLine("retr 1").Send("+OK\r\npartial line").Close();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  client.Send("retr 1\r\n", 8);
  std::string reply;
  EXPECT_EQ(client.WaitReply(reply, "\r\n.\r\n", 20000), 0);
  EXPECT_EQ(reply, "+OK\r\npartial line");
}

TEST_F(PopClientTest, NegativeTopReplyEndsAtItsLine) {
  CScriptedServer server;
  AcceptLogin(server);
  server.ExpectLine("top 9 1").Send("-ERR no such message\r\n").ExpectLine("top 1 1")
      .Send("+OK\r\nSubject: found\r\n\r\n.\r\n").Hang();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  std::string subject = "stale";
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(client.GetSubject(9, subject), 0);
  EXPECT_LT(Platform::GetTickCount32() - start, 5000u);
  EXPECT_EQ(subject, "");
  EXPECT_EQ(client.GetSubject(1, subject), 1);
  EXPECT_EQ(subject, "found");
}

// A reply far larger than the staging area, sent as fast as the socket
// takes it: every byte arrives, in order.
TEST_F(PopClientTest, HugeReplyArrivingFasterThanItIsReadLosesNothing) {
  CInstantSleepClock clock;
  std::string body;
  body.reserve(21 * 1024 * 1024);
  for (int i = 0; body.size() < 20 * 1024 * 1024; ++i) {
    body += (i % 97 == 0) ? "." : "";  // some lines need dot-stuffing
    body += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 200), 'x') + "\r\n";
  }
  std::string wire;
  std::string expected = "+OK\r\n";
  wire.reserve(body.size() + body.size() / 50);
  wire = "+OK\r\n";
  size_t pos = 0;
  while (pos < body.size()) {
    const size_t end = body.find('\n', pos) + 1;
    if (body[pos] == '.') wire += '.';
    wire.append(body, pos, end - pos);
    pos = end;
  }
  wire += ".\r\n";
  expected += body + ".\r\n";

  CScriptedServer server;
  AcceptLogin(server);
  server.ExpectLine("retr 1").Send(wire).Hang();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  std::string message;
  ASSERT_EQ(client.Retrieve(1, message), 1);
  ASSERT_EQ(message.size(), expected.size());
  EXPECT_TRUE(message == expected);
}

// A byte of TCP urgent data leaves the socket "exceptional" until it is
// read out of band, or until ordinary bytes after it are read. The client
// has no use for it: a server that sends one and then falls silent must
// still meet the reply time-out, not keep the dispatch busy until the
// connection ends.
TEST_F(PopClientTest, UrgentDataThenSilenceStillTimesOut) {
  CScaledClock clock(kScale);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int silenceMs = static_cast<int>(clock.RealMs(50000));
  std::thread peer([listener, silenceMs] {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    auto readLine = [fd] {
      char c = 0;
      while (recv(fd, &c, 1, 0) == 1 && c != '\n') {
      }
    };
    auto say = [fd](const char* text) { send(fd, text, strlen(text), MSG_NOSIGNAL); };
    say("+OK ready\r\n");
    readLine();
    say("+OK\r\n");
    readLine();
    say("+OK in\r\n");
    readLine();  // stat
    send(fd, "!", 1, MSG_OOB | MSG_NOSIGNAL);
    pollfd until{fd, POLLIN, 0};
    poll(&until, 1, silenceMs);  // ends early when the client closes
    close(fd);
  });
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", ntohs(addr.sin_port), "u", "p"), 1);
  const uint32_t start = Platform::GetTickCount32();
  std::string text;
  EXPECT_EQ(client.Stat(text), 0);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  EXPECT_GE(elapsed, 20000u);
  EXPECT_LT(elapsed, 30000u);
  client.Close();
  peer.join();
  close(listener);
}

// What Dovecot does to a stored message: LF becomes CR LF, and lines that
// begin with a dot get a second one, which Retrieve takes off again.
TEST(PopClientDovecotTest, RetrieveGivesTheMessageAsStored) {
  CInstantSleepClock clock;
  CDovecotServer dovecot;
  dovecot.AddUser("alice", "secret");
  dovecot.Deliver("alice", "Subject: dots\n\n.hidden\n..double\n.\nend\n");
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", dovecot.Port(), "alice", "secret"), 1);
  std::string message;
  ASSERT_EQ(client.Retrieve(1, message), 1);
  const std::string text = "Subject: dots\r\n\r\n.hidden\r\n..double\r\n.\r\nend\r\n";
  EXPECT_EQ(message.substr(message.find("\r\n") + 2), text + ".\r\n");
  EXPECT_EQ(message.substr(0, 4), "+OK ");
  std::string subject;
  EXPECT_EQ(client.GetSubject(1, subject), 1);
  EXPECT_EQ(subject, "dots");
  client.Quit();
}


// While it waits, the client serves the thread's GLib context: the host's
// own sources (timers of its windows) keep running, and the wait sleeps
// there instead of spinning.
TEST_F(PopClientTest, WaitsServeTheHostsSourcesWithoutSpinning) {
  CScaledClock clock(kScale);
  CScriptedServer server;
  AcceptLogin(server);
  server.Hang();
  server.Start();
  CPopClient client;
  ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
  int ticks = 0;
  const guint timer = g_timeout_add(20, [](gpointer counter) -> gboolean {
    ++*static_cast<int*>(counter);
    return G_SOURCE_CONTINUE;
  }, &ticks);
  const std::clock_t cpuStart = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  std::string reply;
  EXPECT_EQ(client.WaitReply(reply, "\r\n", 20000), 0);  // 2 s of real time
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  g_source_remove(timer);
  EXPECT_GT(ticks, 40);  // about 100 in 2 s
  EXPECT_LT(cpu, 0.2 * wall) << "cpu " << cpu << " s in " << wall << " s";
}

// A host that runs its own context on this thread (pushed as the
// thread-default) gets the socket's notifications there.
TEST_F(PopClientTest, NotificationsFollowTheThreadDefaultContext) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    CScriptedServer server;
    AcceptLogin(server);
    server.ExpectLine("stat").Send("+OK 1 5\r\n").ExpectLine("quit").Send("+OK\r\n").Close();
    server.Start();
    CPopClient client;
    ASSERT_EQ(client.Login("127.0.0.1", server.Port(), "u", "p"), 1);
    std::string text;
    EXPECT_EQ(client.Stat(text), 1);
    EXPECT_EQ(text, "1 5\r\n");
    // Nothing was attached to the global default context.
    EXPECT_FALSE(g_main_context_pending(g_main_context_default()));
    client.Quit();
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace
