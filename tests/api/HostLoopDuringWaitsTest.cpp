// A host's own timer (50 ms, on the thread's event loop) keeps ticking
// while the library waits: for a POP3 or SMTP server that says nothing, for
// a connection that never completes, for an SMTP server that stops taking
// the mail, for the dial and during the closing pause. A Disconnect from
// the timer ends each wait at once, without the closing pause inside the
// waiting call; the host's own Disconnect closes the window afterwards.
#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "FaultSupport.h"

namespace {

using fault::CStopwatch;
using fault::Lines;

// The host's timer: counts its ticks and runs 'onTick' on each.
class CHostTicker {
 public:
  explicit CHostTicker(std::function<void(int)> onTick = {}) : m_onTick(std::move(onTick)) {
    m_nSource = g_timeout_add(50, &CHostTicker::Tick, this);
  }
  ~CHostTicker() { g_source_remove(m_nSource); }
  int Ticks() const { return m_nTicks; }

 private:
  static gboolean Tick(gpointer self) {
    auto* ticker = static_cast<CHostTicker*>(self);
    ++ticker->m_nTicks;
    if (ticker->m_onTick) ticker->m_onTick(ticker->m_nTicks);
    return G_SOURCE_CONTINUE;
  }
  std::function<void(int)> m_onTick;
  guint m_nSource = 0;
  int m_nTicks = 0;
};

// A listener whose accept queue is full: a connection to it neither
// completes nor fails.
class CFullListener {
 public:
  CFullListener() {
    m_nListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_nListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_nListener, 0);
    ::getsockname(m_nListener, reinterpret_cast<sockaddr*>(&address), &length);
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      m_fillers.push_back(fd);
    }
    m_strAddress = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~CFullListener() {
    for (int fd : m_fillers) ::close(fd);
    ::close(m_nListener);
  }
  const std::string& Address() const { return m_strAddress; }

 private:
  int m_nListener = -1;
  std::vector<int> m_fillers;
  std::string m_strAddress;
};

class HostLoopDuringWaitsTest : public fault::CJobTest {};

// The waiting call, and the Disconnect that cancels it, for each wait.
struct WaitCase {
  const char* name;
  // Sets up the server and returns the address to use (empty: the
  // server's); what it keeps alive for the wait goes into 'keep'.
  std::function<std::string(CScriptedServer&, const std::string& base, std::shared_ptr<void>& keep)> serve;
  // The call that waits (after any call that sets the job up); its result.
  std::function<int32_t(const std::string& address, const std::string& base)> wait;
  bool bPop;  // which Disconnect cancels and closes
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitsTest : public HostLoopDuringWaitsTest, public ::testing::WithParamInterface<WaitCase> {};

constexpr int kCancelTick = 20;  // a second of the host's ticks

TEST_P(WaitsTest, TheHostsTimerTicksAndItsDisconnectEndsTheWaitAtOnce) {
  const WaitCase& c = GetParam();
  CScriptedServer server;
  std::shared_ptr<void> keep;
  const std::string address = c.serve(server, Base(), keep);
  server.Start();
  int32_t cancelled = -1;
  CHostTicker ticker([&](int tick) {
    if (tick == kCancelTick) cancelled = c.bPop ? DisConnectPopServer() : DisConnectSmtpServer();
  });
  CStopwatch watch;
  EXPECT_EQ(c.wait(address.empty() ? server.Address() : address, Base()), 0);
  // Every wait here would last 20 s or more by itself; the failure pause
  // (6 s) is not part of the cancelled call.
  EXPECT_LT(watch.Seconds(), 3.0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_GE(ticker.Ticks(), kCancelTick);
  // The host's Disconnect closes the job, with the failure's title.
  EXPECT_EQ(c.bPop ? DisConnectPopServer() : DisConnectSmtpServer(), 1);
  EXPECT_EQ(LastTitle(), "失敗");
}

std::string SmtpOpening(CScriptedServer& server) {
  server.Send("220 ready\r\n").ExpectLine().Send("250 ok\r\n");
  return {};
}

int32_t SendMail(const std::string& address, const char* attachment) {
  if (ConnectSmtpServer(0, address.c_str()) != 1) return -1;
  return SendSmtpMail("a@example.com", "b@example.com", "s", "body", attachment);
}

INSTANTIATE_TEST_SUITE_P(
    EachWait, WaitsTest,
    ::testing::Values(
        WaitCase{"PopGreeting",
                 [](CScriptedServer& s, const std::string&, std::shared_ptr<void>&) {
                   s.Hang();
                   return std::string();
                 },
                 [](const std::string& a, const std::string&) { return ConnectPopServer(0, a.c_str(), "u", "p"); },
                 true},
        WaitCase{"SmtpGreeting",
                 [](CScriptedServer& s, const std::string&, std::shared_ptr<void>&) {
                   s.Hang();
                   return std::string();
                 },
                 [](const std::string& a, const std::string&) { return ConnectSmtpServer(0, a.c_str()); }, false},
        WaitCase{"SmtpConnection",
                 [](CScriptedServer&, const std::string&, std::shared_ptr<void>& keep) {
                   auto listener = std::make_shared<CFullListener>();
                   keep = listener;
                   return listener->Address();
                 },
                 [](const std::string& a, const std::string&) { return ConnectSmtpServer(0, a.c_str()); }, false},
        WaitCase{"SmtpReply",
                 [](CScriptedServer& s, const std::string&, std::shared_ptr<void>&) {
                   SmtpOpening(s);
                   s.ExpectLine().Hang();  // MAIL FROM, never answered
                   return std::string();
                 },
                 [](const std::string& a, const std::string&) { return SendMail(a, ""); }, false},
        WaitCase{"SmtpSend",
                 [](CScriptedServer& s, const std::string& base, std::shared_ptr<void>&) {
                   SmtpOpening(s);
                   s.ExpectLine().Send("250 ok\r\n").ExpectLine().Send("250 ok\r\n").ExpectLine("DATA");
                   s.Send("354 go\r\n").Hang();  // takes no byte of the mail
                   std::ofstream(base + "/big.bin", std::ios::binary) << std::string(48u << 20, 'x');
                   return std::string();
                 },
                 [](const std::string& a, const std::string& base) {
                   return SendMail(a, (base + "/big.bin").c_str());
                 },
                 false}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// SendSMTPMailFile closes its own window: cancelled, it closes it at once,
// and the host's Disconnect after it has nothing left to close.
TEST_F(HostLoopDuringWaitsTest, CancelledSendFileClosesItsWindowWithoutThePause) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  const std::string file = Base() + "/small.txt";
  std::ofstream(file, std::ios::binary) << "text\r\n";
  int32_t cancelled = -1;
  CHostTicker ticker([&](int tick) {
    if (tick == 2) cancelled = DisConnectSmtpServer();
  });
  CStopwatch watch;
  EXPECT_EQ(SendSMTPMailFile(0, server.Address().c_str(), "a@example.com", "b@example.com", "", "", "", "s",
                             file.c_str()),
            0);
  EXPECT_LT(watch.Seconds(), 2.0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(g_dlgMsg.IsWindowOpen());
  EXPECT_EQ(LastTitle(), "失敗");
}

// The closing pause serves the loop for its whole length; a Disconnect
// from the timer during it ends it.
TEST_F(HostLoopDuringWaitsTest, ThePauseServesTheHostsTimerAndACancelEndsIt) {
  // The pause in real time, not on the fixture's instant clock.
  Platform::SetClockForTesting(nullptr);
  for (const bool bCancel : {false, true}) {
    SCOPED_TRACE(bCancel ? "cancelled" : "whole pause");
    CScriptedServer server;
    fault::HealthyPopScript(server);
    server.Start();
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
    int32_t cancelled = -1;
    CHostTicker ticker([&](int tick) {
      if (bCancel && tick == 10) cancelled = DisConnectPopServer();
    });
    CStopwatch watch;
    EXPECT_EQ(DisConnectPopServer(), 1);
    const double seconds = watch.Seconds();
    EXPECT_EQ(LastTitle(), "成功");
    if (bCancel) {
      EXPECT_EQ(cancelled, 1);
      EXPECT_LT(seconds, 2.0);
      EXPECT_GE(ticker.Ticks(), 10);
    } else {
      EXPECT_GE(seconds, 2.9);
      // About 60 ticks in 3 s.
      EXPECT_GE(ticker.Ticks(), 40);
    }
  }
  Platform::SetClockForTesting(&m_clock);
}

// The dial command runs a second; the host's timer ticks meanwhile. A
// Disconnect from the timer ends a dial that would take half a minute.
TEST_F(HostLoopDuringWaitsTest, TheDialServesTheHostsTimerAndACancelEndsIt) {
  const std::string book = Base() + "/phonebook.ini";
  const char* old = std::getenv("TARVEX_PHONEBOOK");
  const std::string oldBook = old != nullptr ? old : "";
  setenv("TARVEX_PHONEBOOK", book.c_str(), 1);
  {
    std::ofstream(book, std::ios::binary) << "[isp]\nLocalPhoneNumber=1\nDialCommand=/bin/sleep 1\n";
    CScriptedServer server;
    fault::HealthyPopScript(server);
    server.Start();
    int ticks = 0;
    {
      CHostTicker ticker;
      EXPECT_EQ(ConnectPopServer(1, server.Address().c_str(), "alice", "secret"), 1);
      ticks = ticker.Ticks();
    }
    // About 20 ticks in the second of the dial.
    EXPECT_GE(ticks, 12);
    EXPECT_EQ(m_status.Messages().at(1), "接続成功");
    EXPECT_EQ(RecvPopCount(), 1);
    EXPECT_EQ(DisConnectPopServer(), 1);
  }
  {
    std::ofstream(book, std::ios::binary | std::ios::trunc)
        << "[isp]\nLocalPhoneNumber=1\nDialCommand=/bin/sleep 30\n";
    m_status.Clear();
    int32_t cancelled = -1;
    CHostTicker ticker([&](int tick) {
      if (tick == 10) cancelled = DisConnectPopServer();
    });
    CStopwatch watch;
    EXPECT_EQ(ConnectPopServer(1, "127.0.0.1:1", "alice", "secret"), 0);
    EXPECT_LT(watch.Seconds(), 5.0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(m_status.Messages(), (Lines{"ダイアル中...[1]", "キャンセル[DisConnectPopServer]", "ダイアル失敗"}));
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_EQ(LastTitle(), "失敗");
  }
  if (old != nullptr) {
    setenv("TARVEX_PHONEBOOK", oldBook.c_str(), 1);
  } else {
    unsetenv("TARVEX_PHONEBOOK");
  }
}

}  // namespace
