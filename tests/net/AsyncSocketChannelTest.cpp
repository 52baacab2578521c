// The channel over the platform's asynchronous socket, against loopback
// servers: what only a real socket shows (refused, reset and never
// completed connections, time-outs measured on the wire, IPv6, urgent data,
// a stream far larger than the staging area) and how its waits serve the
// thread's event loop.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <glib.h>
#endif

#include <cstring>
#include <ctime>
#include <string>
#include <thread>  // std::chrono (<chrono> itself has a literal CP932 cannot hold)
#include <vector>

#include "net/AsyncSocketChannel.h"
#include "net/ScaledClock.h"
#include "platform/AsyncSocket.h"
#include "platform/Clock.h"
#include "support/ScriptedServer.h"
#include "support/TestSocket.h"

namespace {

// Everything the channel hands out until it reports something else.
ChannelStatus ReadAll(CAsyncSocketChannel& channel, std::string& into, uint32_t timeoutMs, size_t maxBytes = 0) {
  for (;;) {
    const ChannelStatus status = channel.Read(into, maxBytes, timeoutMs);
    if (status != ChannelStatus::kData) return status;
  }
}

// Reads until 'into' holds 'bytes' bytes.
ChannelStatus ReadUpTo(CAsyncSocketChannel& channel, std::string& into, size_t bytes, uint32_t timeoutMs) {
  while (into.size() < bytes) {
    const ChannelStatus status = channel.Read(into, 0, timeoutMs);
    if (status != ChannelStatus::kData) return status;
  }
  return ChannelStatus::kData;
}

TEST(AsyncSocketChannelTest, FailuresKnownAtOnceEndTheConnectionWaitAtOnce) {
  const int refused = CScriptedServer::UnusedPort();
  for (int port : {refused, 0, 70000}) {
    SCOPED_TRACE(port);
    CAsyncSocketChannel channel;
    const uint32_t start = Platform::GetTickCount32();
    EXPECT_FALSE(channel.Open("127.0.0.1", port, 30000));
    EXPECT_LT(Platform::GetTickCount32() - start, 1000u);
    EXPECT_FALSE(channel.IsOpen());
    std::string bytes;
    EXPECT_EQ(channel.Read(bytes, 0, 20000), ChannelStatus::kFailed);
    EXPECT_FALSE(channel.Send("quit\r\n", 1000));
    EXPECT_LT(Platform::GetTickCount32() - start, 1000u);
  }
  CAsyncSocketConnector connector;
  EXPECT_EQ(connector.Connect("127.0.0.1", refused, 30000), nullptr);
}

// A listener whose accept queue is full drops the SYN: the connection
// neither comes up nor fails, and the wait ends with its time.
TEST(AsyncSocketChannelTest, ConnectionThatNeverCompletesEndsWithTheWait) {
  CScaledClock clock(50);
  int port = 0;
  const TestSocket::Handle listener = TestSocket::ListenOnLoopback(port, false, /*backlog=*/0);
  std::vector<TestSocket::Handle> fillers;
  for (int i = 0; i < 4; ++i) fillers.push_back(TestSocket::ConnectWithoutWaiting(port));
  CAsyncSocketChannel channel;
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_FALSE(channel.Open("127.0.0.1", port, 30000));
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  EXPECT_GE(elapsed, 30000u);
  EXPECT_LT(elapsed, 35000u);
  EXPECT_FALSE(channel.IsOpen());
  for (TestSocket::Handle fd : fillers) TestSocket::Close(fd);
  TestSocket::Close(listener);
}

TEST(AsyncSocketChannelTest, SilenceEndsAReadWithItsTime) {
  CScaledClock clock(20);
  CScriptedServer server;
  server.Send("+OK ready\r\n").Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
  std::string bytes;
  ASSERT_EQ(ReadUpTo(channel, bytes, 11, 20000), ChannelStatus::kData);
  EXPECT_EQ(bytes, "+OK ready\r\n");
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(channel.Read(bytes, 0, 20000), ChannelStatus::kTimedOut);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  EXPECT_GE(elapsed, 20000u);
  EXPECT_LT(elapsed, 25000u);
}

// A closing server's last bytes are handed out before the close, and a
// reset ends the read at once instead of with its time.
TEST(AsyncSocketChannelTest, PeerThatGoesAwayEndsTheReadAtOnce) {
  for (bool bReset : {false, true}) {
    SCOPED_TRACE(bReset ? "reset" : "close");
    CScriptedServer server;
    server.Send("+OK\r\npartial line").ExpectLine("quit");
    if (bReset) {
      server.Reset();
    } else {
      server.Close();
    }
    server.Start();
    CAsyncSocketChannel channel;
    ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
    std::string bytes;
    ASSERT_EQ(ReadUpTo(channel, bytes, 17, 20000), ChannelStatus::kData);
    EXPECT_EQ(bytes, "+OK\r\npartial line");
    ASSERT_TRUE(channel.Send("quit\r\n", 20000));
    const uint32_t start = Platform::GetTickCount32();
    EXPECT_EQ(ReadAll(channel, bytes, 20000), ChannelStatus::kClosed);
    EXPECT_EQ(bytes, "+OK\r\npartial line");
    EXPECT_LT(Platform::GetTickCount32() - start, 5000u);
    EXPECT_TRUE(channel.IsOpen());  // our side is still open until closed
    EXPECT_EQ(channel.Read(bytes, 0, 20000), ChannelStatus::kClosed);
  }
}

TEST(AsyncSocketChannelTest, CloseEndsEveryWaitAtOnce) {
  CScriptedServer server;
  server.Send("+OK\r\n").Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
  channel.Close();
  EXPECT_FALSE(channel.IsOpen());
  const uint32_t start = Platform::GetTickCount32();
  std::string bytes;
  EXPECT_EQ(channel.Read(bytes, 0, 20000), ChannelStatus::kFailed);
  EXPECT_FALSE(channel.Send("stat\r\n", 20000));
  EXPECT_LT(Platform::GetTickCount32() - start, 100u);
  channel.Close();  // twice is harmless
}

TEST(AsyncSocketChannelTest, IPv6Literal) {
  CScriptedServer server(/*bIpv6=*/true);
  server.Send("+OK ready\r\n").ExpectLine("stat").Send("+OK 2 20\r\n").Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("::1", server.Port(), 30000));
  EXPECT_NE(channel.PeerAddressText().find("::1"), std::string::npos) << channel.PeerAddressText();
  std::string bytes;
  ASSERT_EQ(ReadUpTo(channel, bytes, 11, 20000), ChannelStatus::kData);
  ASSERT_TRUE(channel.Send("stat\r\n", 20000));
  ASSERT_EQ(ReadUpTo(channel, bytes, 21, 20000), ChannelStatus::kData);
  EXPECT_EQ(bytes, "+OK ready\r\n+OK 2 20\r\n");
}

// Bytes that arrive while the host runs its own message loop are staged
// and handed out by the next read, even one that does not wait.
TEST(AsyncSocketChannelTest, BytesArrivingBetweenReadsAreKept) {
  CScriptedServer server;
  server.Send("+OK ready\r\n").Send("+OK late tail\r\n").Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
  for (int i = 0; i < 20; ++i) Platform::WaitForMessages(10);
  std::string bytes;
  EXPECT_EQ(ReadAll(channel, bytes, 0), ChannelStatus::kTimedOut);
  EXPECT_EQ(bytes, "+OK ready\r\n+OK late tail\r\n");
}

// A stream far larger than the staging area, sent as fast as the socket
// takes it and read while the host's loop also runs: every byte arrives, in
// order, although the staging area fills up again and again and its read
// notifications are held back. Small reads mostly take staged bytes; large
// ones mostly receive straight into the reader's string, after the staged
// bytes that came first.
TEST(AsyncSocketChannelTest, HugeStreamArrivingFasterThanItIsReadLosesNothing) {
  std::string wire;
  wire.reserve(21 * 1024 * 1024);
  for (int i = 0; wire.size() < 20 * 1024 * 1024; ++i) {
    wire += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 200), 'x') + "\r\n";
  }
  for (const size_t readBytes : {size_t{7000}, size_t{4} * 1024 * 1024, size_t{0}}) {
    SCOPED_TRACE("reads of " + std::to_string(readBytes));
    CScriptedServer server;
    server.Send(wire).Hang();
    server.Start();
    CAsyncSocketChannel channel;
    ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
    // Let the staging area fill while nobody reads.
    for (int i = 0; i < 10; ++i) Platform::WaitForMessages(5);
    std::string bytes;
    bytes.reserve(wire.size());
    size_t reads = 0;
    while (bytes.size() < wire.size()) {
      const size_t before = bytes.size();
      ASSERT_EQ(channel.Read(bytes, readBytes, 20000), ChannelStatus::kData) << bytes.size() << " bytes";
      if (readBytes != 0) {
        ASSERT_LE(bytes.size() - before, readBytes);
      }
      if (++reads % 500 == 0) Platform::DispatchPendingMessages();
    }
    ASSERT_EQ(bytes.size(), wire.size());
    EXPECT_TRUE(bytes == wire);
  }
}

// A byte of TCP urgent data leaves the socket "exceptional" until it is
// read out of band, or until ordinary bytes after it are read. Nothing
// here reads it: a server that sends one and then falls silent must still
// meet the read's time-out, not keep the dispatch busy until it hangs up.
TEST(AsyncSocketChannelTest, UrgentDataThenSilenceStillTimesOut) {
  CScaledClock clock(10);
  int port = 0;
  const TestSocket::Handle listener = TestSocket::ListenOnLoopback(port, false, 1);
  const int silenceMs = static_cast<int>(clock.RealMs(50000));
  std::thread peer([listener, silenceMs] {
    const TestSocket::Handle fd = TestSocket::Accept(listener);
    if (fd == TestSocket::kNone) return;
    TestSocket::Send(fd, "+OK\r\n", 5);
    char c = 0;
    while (TestSocket::Receive(fd, &c, 1) == 1 && c != '\n') {
    }
    TestSocket::Send(fd, "!", 1, /*bUrgent=*/true);
    TestSocket::WaitReadable(fd, silenceMs);  // ends early when the client closes
    TestSocket::Close(fd);
  });
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", port, 30000));
  std::string bytes;
  ASSERT_EQ(ReadUpTo(channel, bytes, 5, 20000), ChannelStatus::kData);
  ASSERT_TRUE(channel.Send("stat\r\n", 20000));
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(ReadAll(channel, bytes, 20000), ChannelStatus::kTimedOut);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  EXPECT_GE(elapsed, 20000u);
  EXPECT_LT(elapsed, 30000u);
  channel.Close();
  peer.join();
  TestSocket::Close(listener);
}

#ifndef _WIN32
// While it waits, the channel serves the thread's GLib context: the host's
// own sources (timers of its windows) keep running, and the wait sleeps
// there instead of spinning.
TEST(AsyncSocketChannelTest, WaitsServeTheHostsSourcesWithoutSpinning) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
  int ticks = 0;
  const guint timer = g_timeout_add(
      20,
      [](gpointer counter) -> gboolean {
        ++*static_cast<int*>(counter);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  const std::clock_t cpuStart = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  std::string bytes;
  EXPECT_EQ(channel.Read(bytes, 0, 1500), ChannelStatus::kTimedOut);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  g_source_remove(timer);
  EXPECT_GT(ticks, 30);  // about 75 in 1.5 s
  EXPECT_LT(cpu, 0.2 * wall) << "cpu " << cpu << " s in " << wall << " s";
}

// A wait with nothing to do sleeps until its time-out: the context is not
// woken every few milliseconds to look at the clock. Counted as the times
// the context prepares a poll (every wake-up of the loop does).
TEST(AsyncSocketChannelTest, IdleWaitSleepsUntilItsTimeOut) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
  struct CountingSource {
    GSource base;
    int* pPolls;
  };
  static GSourceFuncs funcs = {
      [](GSource* source, gint* timeout) -> gboolean {
        ++*reinterpret_cast<CountingSource*>(source)->pPolls;
        *timeout = -1;
        return FALSE;
      },
      nullptr, [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr,
      nullptr};
  int polls = 0;
  GSource* counter = g_source_new(&funcs, sizeof(CountingSource));
  reinterpret_cast<CountingSource*>(counter)->pPolls = &polls;
  g_source_attach(counter, g_main_context_get_thread_default());
  std::string bytes;
  EXPECT_EQ(channel.Read(bytes, 0, 600), ChannelStatus::kTimedOut);
  g_source_destroy(counter);
  g_source_unref(counter);
  EXPECT_LE(polls, 4);  // in 50 ms slices: about 12
}

// A host that runs its own context on this thread (pushed as the
// thread-default) gets the socket's notifications there.
TEST(AsyncSocketChannelTest, NotificationsFollowTheThreadDefaultContext) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    CScriptedServer server;
    server.Send("+OK ready\r\n").ExpectLine("stat").Send("+OK 1 5\r\n").Close();
    server.Start();
    CAsyncSocketChannel channel;
    ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
    std::string bytes;
    ASSERT_EQ(ReadUpTo(channel, bytes, 11, 20000), ChannelStatus::kData);
    ASSERT_TRUE(channel.Send("stat\r\n", 20000));
    EXPECT_EQ(ReadAll(channel, bytes, 20000), ChannelStatus::kClosed);
    EXPECT_EQ(bytes, "+OK ready\r\n+OK 1 5\r\n");
    // Nothing was attached to the global default context.
    EXPECT_FALSE(g_main_context_pending(g_main_context_default()));
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}
#endif  // the Windows message queue's counterparts are in tests/win32

}  // namespace
