// The dial on Windows as a host of tarvex.dll sees it, through the Remote Access Service's own entry points (the
// rasapi32.dll beside this program stands in for the service): the host's window keeps its timer running while the
// dial is under way, a dial that connects lets the job go on and is hung up at the close, and a dial that fails or
// that the host's Disconnect calls off ends the waiting call with its line and a hang-up.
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

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace {


// The status lines without their leading time of day ("09:05:07 ").
void __stdcall CollectLine(const char* line, void* context) {
  std::string text = line;
  if (text.size() > 9 && text[2] == ':' && text[5] == ':' && text[8] == ' ') text.erase(0, 9);
  static_cast<std::vector<std::string>*>(context)->push_back(text);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::istringstream text(ReadFileOrEmpty(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

enum class Job { kPop, kSmtp };
enum class Outcome { kConnected, kNoAnswer, kCancelled };

struct DialCase {
  const char* name;
  Job job;
  Outcome outcome;
};

void PrintTo(const DialCase& c, std::ostream* os) { *os << c.name; }

class DialDispatchTest : public ::testing::TestWithParam<DialCase> {};

TEST_P(DialDispatchTest, HostsTimerTicksThroughTheDialAndTheDialEndsAsTheServiceSays) {
  const DialCase& c = GetParam();
  CTempDir home(/*bMakeBaseFolder=*/true);
  const std::string log = home.File("ras.log");
  SetEnvironmentVariableA("TARVEX_FAKE_RAS_LOG", log.c_str());
  SetEnvironmentVariableA("TARVEX_FAKE_RAS_ENTRY", c.outcome == Outcome::kNoAnswer ? "NoAnswer" : "Office");
  CHostDll dll;
  ASSERT_TRUE(dll.IsLoaded()) << TARVEX_DLL_PATH;
  std::vector<std::string> lines;
  dll.SetStatusListener(&CollectLine, &lines);

  CScriptedServer server;
  if (c.outcome != Outcome::kConnected) {
    server.Hang();
  } else if (c.job == Job::kPop) {
    server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret");
    server.Send("+OK logged in\r\n").ExpectLine("quit").Send("+OK bye\r\n").Close();
  } else {
    server.Send("220 ready\r\n").ExpectLine().Send("250 hello\r\n").ExpectLine("QUIT").Send("221 bye\r\n").Close();
  }
  server.Start();

  CHostWindow host;
  ASSERT_TRUE(host.IsValid());
  const auto disconnect = c.job == Job::kPop ? dll.DisConnectPopServer : dll.DisConnectSmtpServer;
  int32_t cancelled = -1;
  if (c.outcome == Outcome::kCancelled) {
    // The host's Cancel on the first tick after the dial has begun.
    host.OnTick([&](int) {
      if (cancelled != -1) return;
      const std::vector<std::string> sofar = ReadLines(log);
      if (std::any_of(sofar.begin(), sofar.end(), [](const std::string& l) { return l.rfind("RasDialA ", 0) == 0; }))
        cancelled = disconnect();
    });
  }
  const int32_t result = c.job == Job::kPop
                             ? dll.ConnectPopServer(1, server.Address().c_str(), "alice", "secret")
                             : dll.ConnectSmtpServer(1, server.Address().c_str());
  const int ticks = host.Ticks();
  const std::vector<std::string> calls = ReadLines(log);
  host.OnTick(nullptr);
  const int32_t closed = disconnect();
  const std::vector<std::string> allCalls = ReadLines(log);
  SCOPED_TRACE("calls:\n" + Joined(allCalls) + "lines:\n" + Joined(lines));

  // The stand-in was the one loaded, and it was given the entry's stored login and number.
  const std::string entry = c.outcome == Outcome::kNoAnswer ? "NoAnswer" : "Office";
  EXPECT_TRUE(Contains(calls, "RasDialA " + entry + " 0312345678 dialuser password"));
  EXPECT_TRUE(Contains(lines, "ダイアル中...[0312345678]"));
  switch (c.outcome) {
    case Outcome::kConnected:
      // About 100 ticks in the 2 s of the dial.
      EXPECT_GT(ticks, 40);
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(Contains(calls, "dial connected"));
      EXPECT_TRUE(Contains(lines, "接続成功"));
      // The job went on to its server, and the close ended its dialogue.
      EXPECT_TRUE(server.WaitFinished(1, 5000));
      EXPECT_TRUE(server.Errors().empty());
      break;
    case Outcome::kNoAnswer:
      EXPECT_GT(ticks, 20);  // about 50 in 1 s
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Contains(calls, "dial failed"));
      EXPECT_TRUE(Contains(lines, "The remote computer did not respond."));
      EXPECT_TRUE(server.Lines().empty());
      break;
    case Outcome::kCancelled:
      // The waiting call ended at the cancel, before the dial would have
      // connected, and the job never reached its server.
      EXPECT_EQ(cancelled, 1);
      EXPECT_EQ(result, 0);
      EXPECT_FALSE(Contains(calls, "dial connected"));
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [](const std::string& line) { return line.rfind("ダイアル失敗", 0) == 0; }));
      EXPECT_TRUE(server.Lines().empty());
      break;
  }
  // Hung up once, at the close; a cancelled dial is hung up before it connects.
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(Contains(calls, "RasHangUpA"));
  ASSERT_FALSE(allCalls.empty());
  EXPECT_EQ(allCalls.back(), "RasHangUpA");
  EXPECT_EQ(std::count(allCalls.begin(), allCalls.end(), "RasHangUpA"), 1);
  if (c.outcome == Outcome::kCancelled) {
    EXPECT_FALSE(Contains(allCalls, "dial connected"));
  }
  EXPECT_TRUE(Contains(lines, "切断処理..."));
}

const DialCase kDialCases[] = {
    {"PopConnected", Job::kPop, Outcome::kConnected},   {"SmtpConnected", Job::kSmtp, Outcome::kConnected},
    {"PopNoAnswer", Job::kPop, Outcome::kNoAnswer},     {"SmtpNoAnswer", Job::kSmtp, Outcome::kNoAnswer},
    {"PopCancelled", Job::kPop, Outcome::kCancelled},   {"SmtpCancelled", Job::kSmtp, Outcome::kCancelled},
};

INSTANTIATE_TEST_SUITE_P(Dials, DialDispatchTest, ::testing::ValuesIn(kDialCases),
                         [](const ::testing::TestParamInfo<DialCase>& info) { return info.param.name; });

}  // namespace
