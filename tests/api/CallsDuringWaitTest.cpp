// Calls that arrive while a job runs: from a host's timer served by a POP3
// or SMTP wait, from the listeners the library calls, and from another
// thread. They are refused at once and send nothing, except a Disconnect on
// the job's own thread, which cancels the wait: the waiting call fails at
// once, and the host's own Disconnect closes the job afterwards.
#include <glib.h>

#include <fstream>
#include <functional>
#include <thread>

#include "FaultSupport.h"
#include "api/ConnectionState.h"

namespace {

using fault::CStopwatch;
using fault::Lines;

void LoginScript(CScriptedServer& server) {
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
}

// Runs 'action' once from the thread's event loop, 'delayMs' after now:
// what a host's timer or button does while a wait serves the loop.
class CHostTimer {
 public:
  CHostTimer(int delayMs, std::function<void()> action) : m_action(std::move(action)) {
    m_nSource = g_timeout_add(static_cast<guint>(delayMs), &CHostTimer::Fire, this);
  }
  ~CHostTimer() {
    if (!m_bFired) g_source_remove(m_nSource);
  }
  bool Fired() const { return m_bFired; }

 private:
  static gboolean Fire(gpointer self) {
    auto* timer = static_cast<CHostTimer*>(self);
    timer->m_bFired = true;
    timer->m_action();
    return G_SOURCE_REMOVE;
  }
  std::function<void()> m_action;
  guint m_nSource = 0;
  bool m_bFired = false;
};

const std::string kNested = ": 処理の途中です]";
const std::string kOtherThread = ": 別のスレッドの処理中です]";

class CallsDuringWaitTest : public fault::CJobTest {};

TEST_F(CallsDuringWaitTest, HostTimerDuringRetrIsRefusedAndItsDisconnectCancels) {
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("retr 1").Hang();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);

  struct {
    int32_t count = -1, deleted = -1, connected = -1, cancelled = -1;
    std::string subject = "unset", mail = "unset";
  } nested;
  CHostTimer timer(100, [&] {
    nested.count = RecvPopCount();
    nested.subject = TakeText(RecvPopSubject(1));
    nested.mail = TakeText(RecvPopMailText(2));
    nested.deleted = DelPopMail(1);
    nested.connected = ConnectPopServer(0, server.Address().c_str(), "alice", "secret");
    nested.cancelled = DisConnectPopServer();
  });
  CStopwatch watch;
  EXPECT_EQ(TakeText(RecvPopMail(1)), "");
  // Well before the 20 s reply time-out.
  EXPECT_LT(watch.Seconds(), 5.0);
  ASSERT_TRUE(timer.Fired());
  EXPECT_EQ(nested.count, 0);
  EXPECT_EQ(nested.subject, "");
  EXPECT_EQ(nested.mail, "");
  EXPECT_EQ(nested.deleted, 0);
  EXPECT_EQ(nested.connected, 0);
  EXPECT_EQ(nested.cancelled, 1);
  EXPECT_EQ(g_popSucceeded, 0);
  // The cancelled call returned without closing anything: the window is
  // the host's Disconnect's to close.
  EXPECT_EQ(LastTitle(), "メール受信");
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + server.Address() + "]...", "呼び出し拒否[RecvPopCount" + kNested,
                                        "呼び出し拒否[RecvPopSubject" + kNested, "呼び出し拒否[RecvPopMailText" + kNested,
                                        "呼び出し拒否[DelPopMail" + kNested, "呼び出し拒否[ConnectPopServer" + kNested,
                                        "キャンセル[DisConnectPopServer]", "メール取得失敗 No.1", "終了..."}));
  // Nothing of the nested calls reached the server, and nothing after the
  // cancel (QUIT neither).
  EXPECT_EQ(server.Lines(), (Lines{"user alice", "pass secret", "retr 1"}));
  ExpectNextReceivingJobWorks();
}

TEST_F(CallsDuringWaitTest, DisconnectWhileTheGreetingIsAwaitedEndsTheConnect) {
  CScriptedServer server;
  server.Hang();  // accepts, never greets
  server.Start();
  int32_t cancelled = -1;
  CHostTimer timer(100, [&] { cancelled = DisConnectPopServer(); });
  CStopwatch watch;
  EXPECT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 0);
  EXPECT_LT(watch.Seconds(), 5.0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(DisConnectPopServer(), 1);
  // No time-out is reported: nothing timed out.
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + server.Address() + "]...", "キャンセル[DisConnectPopServer]",
                                        "失敗", "終了..."}));
  EXPECT_EQ(LastTitle(), "失敗");
  EXPECT_TRUE(server.Lines().empty());
  ExpectNextReceivingJobWorks();
}

TEST_F(CallsDuringWaitTest, CallsFromAnotherThreadDuringAJobAreRefused) {
  CScriptedServer server;
  LoginScript(server);
  server.ExpectLine("stat").Send("+OK 1 40\r\n").ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  struct {
    int32_t count = -1, connected = -1, closed = -1, sent = -1;
    std::string mail = "unset";
  } other;
  std::thread([&] {
    other.count = RecvPopCount();
    other.mail = TakeText(RecvPopMail(1));
    other.connected = ConnectPopServer(0, server.Address().c_str(), "alice", "secret");
    other.closed = DisConnectPopServer();
    other.sent = SendSMTPMailFile(0, "127.0.0.1:1", "a@example.com", "b@example.com", "s", "/nonexistent", "", "", "");
    SetProgressListener(nullptr, nullptr);
  }).join();
  EXPECT_EQ(other.count, 0);
  EXPECT_EQ(other.mail, "");
  EXPECT_EQ(other.connected, 0);
  EXPECT_EQ(other.closed, 0);
  EXPECT_EQ(other.sent, 0);
  // The job goes on as if nothing had happened.
  EXPECT_EQ(g_popSucceeded, 1);
  EXPECT_EQ(RecvPopCount(), 1);
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(LastTitle(), "成功");
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ログイン[" + server.Address() + "]...", "呼び出し拒否[RecvPopCount" + kOtherThread,
                   "呼び出し拒否[RecvPopMail" + kOtherThread, "呼び出し拒否[ConnectPopServer" + kOtherThread,
                   "呼び出し拒否[DisConnectPopServer" + kOtherThread, "呼び出し拒否[SendSMTPMailFile" + kOtherThread,
                   "呼び出し拒否[SetProgressListener" + kOtherThread, "終了..."}));
  EXPECT_EQ(server.Lines(), (Lines{"user alice", "pass secret", "stat", "quit"}));
  // The refusals went to the listener only: the window and the log are the
  // job's thread's.
  EXPECT_FALSE(LogMentions("呼び出し拒否"));

  // With the job closed, another thread may run the next one.
  CScriptedServer good;
  fault::HealthyPopScript(good);
  good.Start();
  int32_t count = -1;
  std::thread([&] {
    if (ConnectPopServer(0, good.Address().c_str(), "alice", "secret") == 1) count = RecvPopCount();
    DisConnectPopServer();
  }).join();
  EXPECT_EQ(count, 1);
}

// A listener that calls in on every line it is told is refused each time,
// and its refusals do not call it again without end.
TEST_F(CallsDuringWaitTest, ListenerCallingInOnEveryLineIsRefusedWithoutRecursion) {
  CScriptedServer server;
  fault::HealthyPopScript(server);
  server.Start();
  struct CCounter {
    int nLines = 0;
    int nRefusals = 0;
  } counter;
  SetStatusListener(
      [](const char* line, void* context) {
        auto* c = static_cast<CCounter*>(context);
        ++c->nLines;
        if (std::string(line).find("呼び出し拒否") != std::string::npos) ++c->nRefusals;
        RecvPopCount();
      },
      &counter);
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(RecvPopCount(), 1);
  EXPECT_EQ(TakeText(RecvPopMail(1)), "all well\r\n.\r\n");
  EXPECT_EQ(DisConnectPopServer(), 1);
  SetStatusListener(nullptr, nullptr);
  EXPECT_EQ(LastTitle(), "成功");
  // Each line of the job ("ログイン", "メール受信", "終了") brought one refusal.
  EXPECT_GT(counter.nRefusals, 0);
  EXPECT_EQ(counter.nLines, 2 * counter.nRefusals);
  EXPECT_TRUE(server.Errors().empty()) << server.Errors().front();
}

// A host's timer served while ConnectSmtpServer waits for a greeting that
// never comes: its nested call is refused, its Disconnect ends the wait at
// once, and nothing is sent.
TEST_F(CallsDuringWaitTest, HostTimerDuringTheSmtpGreetingIsServedAndItsDisconnectCancels) {
  CScriptedServer server;
  server.Hang();  // accepts, never greets
  server.Start();
  int32_t nested = -1, cancelled = -1;
  CHostTimer timer(100, [&] {
    nested = SendSmtpMail("a@example.com", "b@example.com", "s", "body", "");
    cancelled = DisConnectSmtpServer();
  });
  CStopwatch watch;
  EXPECT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 0);
  // Well before the 30 s greeting time-out.
  EXPECT_LT(watch.Seconds(), 5.0);
  ASSERT_TRUE(timer.Fired());
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(LastTitle(), "メール送信");
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
  // No cause line: nothing timed out.
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + server.Address() + "]...", "呼び出し拒否[SendSmtpMail" + kNested,
                                        "キャンセル[DisConnectSmtpServer]", "終了..."}));
  EXPECT_TRUE(server.Lines().empty());
}

// The library calls the host's progress listener during a send: a
// Disconnect from there cancels the send.
TEST_F(CallsDuringWaitTest, DisconnectFromTheProgressListenerCancelsTheSend) {
  CScriptedServer server;
  server.Send("220 ready\r\n")
      .ExpectLine()
      .Send("250 ok\r\n")
      .ExpectLine()
      .Send("250 ok\r\n")
      .ExpectLine()
      .Send("250 ok\r\n")
      .ExpectLine("DATA")
      .Send("354 go\r\n")
      .Sleep(500)  // the client's sends wait meanwhile, long past a progress interval
      .ReadUntilLine(".")
      .Send("250 queued\r\n")
      .Hang();
  server.Start();
  const std::string file = Base() + "/big.bin";
  std::ofstream(file, std::ios::binary) << std::string(16 * 1024 * 1024, 'x');
  struct CCalls {
    int nProgress = 0;
    int32_t nested = -1;
    int32_t cancelled = -1;
  } calls;
  SetProgressListener(
      [](int64_t, int64_t, void* context) {
        auto* c = static_cast<CCalls*>(context);
        if (c->nProgress++ > 0) return;
        c->nested = ConnectSmtpServer(0, "127.0.0.1:1");
        c->cancelled = DisConnectSmtpServer();
      },
      &calls);
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "body", file.c_str()), 0);
  SetProgressListener(nullptr, nullptr);
  EXPECT_EQ(calls.nested, 0);
  EXPECT_EQ(calls.cancelled, 1);
  EXPECT_EQ(g_smtpSucceeded, 0);
  EXPECT_EQ(LastTitle(), "メール送信");
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + server.Address() + "]...", "SMTP [s]メール送信中...",
                                        "呼び出し拒否[ConnectSmtpServer" + kNested, "キャンセル[DisConnectSmtpServer]",
                                        "終了..."}));
  // The mail never ended with its dot: the server was left waiting.
  for (const std::string& line : server.Lines()) EXPECT_NE(line, ".");
}

}  // namespace
