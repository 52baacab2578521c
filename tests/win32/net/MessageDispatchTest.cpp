// The waits on Windows, against loopback servers: while POP3 and SMTP
// replies, sends and the closing pause wait they dispatch the calling
// thread's window messages, so a host's own window and its timer stay alive
// (also for a host of tarvex.dll), they sleep in the message queue instead
// of spinning, and they leave the host's quit message to the host.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#include "win32/support/HostWindow.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/AsyncSocketChannel.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "pop3/PopClient.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {


// CPU time of this process so far, in seconds.
double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

// A host program's window keeps its timer running while ConnectPopServer
// waits for a slow server, and the DLL's socket notifications reach it on
// the host's thread.
TEST(MessageDispatchTest, DllHostsWindowStaysAliveDuringConnectPopServer) {
  CTempDir home(/*bMakeBaseFolder=*/true);
  CHostWindow host;
  ASSERT_TRUE(host.IsValid());
  CHostDll dll;
  ASSERT_TRUE(dll.IsLoaded()) << TARVEX_DLL_PATH;
  CScriptedServer server;
  server.Sleep(500)
      .Send("+OK ready\r\n")
      .ExpectLine("user alice")
      .Sleep(300)
      .Send("+OK\r\n")
      .ExpectLine("pass secret")
      .Send("+OK logged in\r\n")
      .ExpectLine("quit")
      .Send("+OK bye\r\n")
      .Close();
  server.Start();
  EXPECT_EQ(dll.ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_GT(host.Ticks(), 20);  // about 40 in 0.8 s
  EXPECT_EQ(dll.DisConnectPopServer(), 1);
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

// A host's Cancel button: DisConnectPopServer from the window's handler
// while ConnectPopServer waits for a greeting that never comes ends the
// wait at once, without the failure pause; the host's own
// DisConnectPopServer afterwards closes the window, pause included, and
// the host's timer ticks through that pause.
TEST(MessageDispatchTest, DisconnectFromTheHostsWindowCancelsTheWait) {
  CTempDir home(/*bMakeBaseFolder=*/true);
  CHostWindow host;
  ASSERT_TRUE(host.IsValid());
  CHostDll dll;
  ASSERT_TRUE(dll.IsLoaded()) << TARVEX_DLL_PATH;
  CScriptedServer server;
  server.Hang();
  server.Start();
  int32_t cancelled = -1;
  host.OnTick([&](int tick) {
    if (tick == 5) cancelled = dll.DisConnectPopServer();
  });
  const uint32_t wallStart = GetTickCount();
  EXPECT_EQ(dll.ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 0);
  const uint32_t connectMs = GetTickCount() - wallStart;
  EXPECT_EQ(cancelled, 1);
  // Neither the 20 s greeting wait nor the 6 s failure pause.
  EXPECT_LT(connectMs, 3000u);
  host.OnTick(nullptr);
  const int ticksBefore = host.Ticks();
  const uint32_t closeStart = GetTickCount();
  EXPECT_EQ(dll.DisConnectPopServer(), 1);
  const uint32_t closeMs = GetTickCount() - closeStart;
  EXPECT_GE(closeMs, 5500u);
  // About 300 ticks of 20 ms in the 6 s.
  EXPECT_GT(host.Ticks() - ticksBefore, 100);
}

// The SMTP waits on the DLL's blocking socket serve the host's window too:
// a greeting that never comes (ConnectSmtpServer) and a server that stops
// taking the mail (SendSMTPMailFile's send), each ended by a Disconnect
// from the host's timer; the cancelled SendSMTPMailFile closes its window
// without the pause.
TEST(MessageDispatchTest, SmtpWaitsServeTheHostsWindowAndEndAtItsCancel) {
  CTempDir home(/*bMakeBaseFolder=*/true);
  CHostDll dll;
  ASSERT_TRUE(dll.IsLoaded()) << TARVEX_DLL_PATH;
  const std::string file = home.File("big.bin");
  {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 48; ++i) {
      DWORD written = 0;
      WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
    }
    CloseHandle(h);
  }
  for (const bool bSend : {false, true}) {
    SCOPED_TRACE(bSend ? "the send" : "the greeting");
    CHostWindow host;
    ASSERT_TRUE(host.IsValid());
    CScriptedServer server;
    if (bSend) {
      server.Send("220 ready\r\n").ExpectLine().Send("250 ok\r\n").ExpectLine().Send("250 ok\r\n");
      server.ExpectLine().Send("250 ok\r\n").ExpectLine("DATA").Send("354 go\r\n");
    }
    server.Hang();
    server.Start();
    int32_t cancelled = -1;
    host.OnTick([&](int tick) {
      if (tick == 25) cancelled = dll.DisConnectSmtpServer();
    });
    const uint32_t start = GetTickCount();
    const int32_t result =
        bSend ? dll.SendSMTPMailFile(0, server.Address().c_str(), "a@example.com", "b@example.com", "", "", "", "s",
                                     file.c_str())
              : dll.ConnectSmtpServer(0, server.Address().c_str());
    const uint32_t waitedMs = GetTickCount() - start;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_GE(host.Ticks(), 25);
    EXPECT_LT(waitedMs, 3000u);
    host.OnTick(nullptr);
    if (!bSend) {
      EXPECT_EQ(dll.DisConnectSmtpServer(), 1);
    }
  }
}

// A connection that neither completes nor fails (a listener whose accept
// queue is full drops the SYN): ConnectSmtpServer's connection wait serves
// the host's window and ends at its Disconnect.
TEST(MessageDispatchTest, SmtpConnectionWaitServesTheHostsWindow) {
  CTempDir home(/*bMakeBaseFolder=*/true);
  CHostDll dll;
  ASSERT_TRUE(dll.IsLoaded()) << TARVEX_DLL_PATH;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<SOCKET> fillers;
  for (int i = 0; i < 4; ++i) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(s);
  }
  Sleep(200);  // the fillers take the queue
  const std::string host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  CHostWindow window;
  ASSERT_TRUE(window.IsValid());
  int32_t cancelled = -1;
  window.OnTick([&](int tick) {
    if (tick == 25) cancelled = dll.DisConnectSmtpServer();
  });
  const uint32_t start = GetTickCount();
  EXPECT_EQ(dll.ConnectSmtpServer(0, host.c_str()), 0);
  const uint32_t waitedMs = GetTickCount() - start;
  window.OnTick(nullptr);
  EXPECT_EQ(cancelled, 1);
  EXPECT_GE(window.Ticks(), 25);
  EXPECT_LT(waitedMs, 3000u);
  EXPECT_EQ(dll.DisConnectSmtpServer(), 1);
  for (const SOCKET s : fillers) closesocket(s);
  closesocket(listener);
}

// The 3 s pause after a successful job serves the host's window.
TEST(MessageDispatchTest, ClosingPauseServesTheHostsWindow) {
  CTempDir home(/*bMakeBaseFolder=*/true);
  CHostWindow host;
  ASSERT_TRUE(host.IsValid());
  CHostDll dll;
  ASSERT_TRUE(dll.IsLoaded()) << TARVEX_DLL_PATH;
  CScriptedServer server;
  server.Send("+OK ready\r\n")
      .ExpectLine("user alice")
      .Send("+OK\r\n")
      .ExpectLine("pass secret")
      .Send("+OK logged in\r\n")
      .ExpectLine("quit")
      .Send("+OK bye\r\n")
      .Close();
  server.Start();
  ASSERT_EQ(dll.ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  const int ticksBefore = host.Ticks();
  const uint32_t start = GetTickCount();
  EXPECT_EQ(dll.DisConnectPopServer(), 1);
  EXPECT_GE(GetTickCount() - start, 2900u);
  // About 150 ticks of 20 ms in 3 s.
  EXPECT_GT(host.Ticks() - ticksBefore, 60);
}

// A read on a silent server waits its whole time: the host's timer keeps
// ticking meanwhile, and the wait costs next to no CPU.
TEST(MessageDispatchTest, SilentServerWaitKeepsTheHostsTimerAliveWithoutSpinning) {
  CHostWindow host;
  ASSERT_TRUE(host.IsValid());
  CScriptedServer server;
  server.Send("+OK ready\r\n").Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
  std::string bytes;
  while (bytes.size() < 11) ASSERT_EQ(channel.Read(bytes, 0, 5000), ChannelStatus::kData);

  const double cpuStart = ProcessCpuSeconds();
  const uint32_t wallStart = GetTickCount();
  EXPECT_EQ(channel.Read(bytes, 0, 1500), ChannelStatus::kTimedOut);
  const double wall = (GetTickCount() - wallStart) / 1000.0;
  const double cpu = ProcessCpuSeconds() - cpuStart;
  EXPECT_GE(wall, 1.45);
  EXPECT_GT(host.Ticks(), 30);  // about 75 in 1.5 s
  // The scripted server's own thread polls too; the wait itself must not
  // add a busy loop (that would be a whole core).
  EXPECT_LT(cpu, 0.1 * wall) << "cpu " << cpu << " s in " << wall << " s";
}

// The POP3 login waits for a slow greeting and for each reply while the
// host's window keeps being served.
TEST(MessageDispatchTest, PopLoginServesTheHostsWindowWhileTheServerIsSlow) {
  CHostWindow host;
  ASSERT_TRUE(host.IsValid());
  CScriptedServer server;
  server.Sleep(400)
      .Send("+OK ready\r\n")
      .ExpectLine("user alice")
      .Sleep(300)
      .Send("+OK\r\n")
      .ExpectLine("pass secret")
      .Sleep(300)
      .Send("+OK logged in\r\n")
      .Hang();
  server.Start();
  CPopClient client;
  EXPECT_TRUE(client.Login("127.0.0.1", server.Port(), "alice", "secret").LoggedIn());
  EXPECT_EQ(client.State(), PopState::kTransaction);
  EXPECT_GT(host.Ticks(), 20);  // about 50 in 1 s
  EXPECT_TRUE(server.Errors().empty());
}

// A host that ends its loop while the library waits (its window closed)
// still finds the quit message afterwards; the wait ends with its own time
// and does not spin on the message that stays queued.
TEST(MessageDispatchTest, QuitMessageDuringAWaitIsLeftForTheHost) {
  CHostWindow host;
  ASSERT_TRUE(host.IsValid());
  host.QuitOnTick(3);
  CScriptedServer server;
  server.Hang();
  server.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", server.Port(), 30000));
  const double cpuStart = ProcessCpuSeconds();
  const uint32_t wallStart = GetTickCount();
  std::string bytes;
  EXPECT_EQ(channel.Read(bytes, 0, 1000), ChannelStatus::kTimedOut);
  const double wall = (GetTickCount() - wallStart) / 1000.0;
  const double cpu = ProcessCpuSeconds() - cpuStart;
  EXPECT_GE(wall, 0.95);
  EXPECT_LT(cpu, 0.2 * wall) << "cpu " << cpu << " s in " << wall << " s";
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 42u);
}

// Each thread's sockets notify that thread: a connection made and read on
// a worker thread works while the main thread dispatches nothing.
TEST(MessageDispatchTest, NotificationsGoToTheThreadThatConnected) {
  CScriptedServer server;
  server.Send("+OK ready\r\n").ExpectLine("stat").Send("+OK 1 5\r\n").Close();
  server.Start();
  std::string bytes;
  ChannelStatus status = ChannelStatus::kFailed;
  std::thread worker([&] {
    CAsyncSocketChannel channel;
    if (!channel.Open("127.0.0.1", server.Port(), 5000)) return;
    while (bytes.size() < 11 && channel.Read(bytes, 0, 5000) == ChannelStatus::kData) {
    }
    if (!channel.Send("stat\r\n", 5000)) return;
    do {
      status = channel.Read(bytes, 0, 5000);
    } while (status == ChannelStatus::kData);
  });
  worker.join();
  EXPECT_EQ(status, ChannelStatus::kClosed);
  EXPECT_EQ(bytes, "+OK ready\r\n+OK 1 5\r\n");
}

// Winsock hands out a closed socket's handle value again at once. The
// close of a first connection, still queued when the channel connects
// anew, must not end the second one.
TEST(MessageDispatchTest, NotificationsOfAClosedConnectionDoNotReachTheNextOne) {
  CScriptedServer first;
  first.Send("+OK first\r\n").Close();
  first.Start();
  CScriptedServer second;
  second.Send("+OK second\r\n").Hang();
  second.Start();
  CAsyncSocketChannel channel;
  ASSERT_TRUE(channel.Open("127.0.0.1", first.Port(), 5000));
  ASSERT_TRUE(first.WaitFinished(1, 5000));
  Sleep(100);  // the first server's bytes and close have arrived, unread
  channel.Close();
  ASSERT_TRUE(channel.Open("127.0.0.1", second.Port(), 5000));
  std::string bytes;
  while (bytes.size() < 12) ASSERT_EQ(channel.Read(bytes, 0, 5000), ChannelStatus::kData);
  EXPECT_EQ(bytes, "+OK second\r\n");
  EXPECT_EQ(channel.Read(bytes, 0, 300), ChannelStatus::kTimedOut);
}

}  // namespace
