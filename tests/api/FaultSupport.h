// Shared pieces of the fault suites: a job fixture over the static archive
// (recording window, instant-sleep clock, fresh base folder, captured
// status lines), a monotonic stopwatch, the check that a job wrote nothing
// outside MAIL, MAIL_TEMP and MAILLOG, and a small healthy POP3 server to
// prove that the next job on the same library still works.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

#include "api/Globals.h"
#include "pop3/PopClient.h"
#include "smtp/SmtpSession.h"
#include "support/InstantSleepClock.h"
#include "support/RecordingBackend.h"
#include "support/ScriptedServer.h"
#include "support/StatusCapture.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"

namespace fault {

using Lines = std::vector<std::string>;

inline double NowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds since construction.
class CStopwatch {
 public:
  double Seconds() const { return NowSeconds() - m_start; }
  void Restart() { m_start = NowSeconds(); }

 private:
  double m_start = NowSeconds();
};

// Every file below 'root' (relative paths).
inline void ListFiles(const std::string& root, const std::string& relative, Lines& out) {
  DIR* dir = opendir((root + "/" + relative).c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat st {};
    if (lstat((root + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      out.push_back(path + "/");
      ListFiles(root, path, out);
    } else {
      out.push_back(path);
    }
  }
  closedir(dir);
}

// Entries of the base folder that are neither the three folders nor
// inside them.
inline Lines OutsideMailFolders(const std::string& base, const Lines& allowed = {}) {
  Lines all;
  ListFiles(base, "", all);
  Lines outside;
  for (const std::string& path : all) {
    bool inside = false;
    for (const char* folder : {"MAIL/", "MAIL_TEMP/", "MAILLOG/"}) {
      if (path.rfind(folder, 0) == 0) inside = true;
    }
    for (const std::string& own : allowed) {
      if (path == own) inside = true;
    }
    if (!inside) outside.push_back(path);
  }
  return outside;
}

// A POP3 server that does everything right: one message.
inline void HealthyPopScript(CScriptedServer& server) {
  server.Send("+OK ready\r\n")
      .ExpectLine("user alice")
      .Send("+OK\r\n")
      .ExpectLine("pass secret")
      .Send("+OK\r\n")
      .ExpectLine("stat")
      .Send("+OK 1 40\r\n")
      .ExpectLine("retr 1")
      .Send("+OK\r\nSubject: fine\r\n\r\nall well\r\n.\r\n")
      .ExpectLine("quit")
      .Send("+OK\r\n")
      .Close();
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
inline long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The floods of hostile servers: far more than any cap (a client without
// one would hold all of it), and the bound on the process's growth while
// it is flooded.
constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kFloodBytes = 512 * kMiB;
constexpr long kMaxGrowthKiB = 64 * 1024;

// The growth of the resident set over a stretch of the test, at its peak.
// The process's lifetime peak says nothing here: the program may have
// peaked higher before the test began (test parameters of many MiB), and
// what it freed since stays resident for the heap to hand out again
// unseen. So the heap gives back its free pages first, and the kernel's
// peak starts over.
class CResidentGrowth {
 public:
  CResidentGrowth() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    m_nStart = StatusKiB("VmRSS");
  }
  long PeakKiB() const { return StatusKiB("VmHWM") - m_nStart; }

 private:
  long m_nStart = 0;
};

// Where a flooding POP3 server starts its flood.
enum class PopStage { kGreeting, kUser, kTop, kRetr };

// Logs in at 'address' and, past the login, gives the flooded command
// (TOP or RETR of message 1) and one more: the results each must have. The
// status lines they must report are returned.
inline Lines RunPopFloodJob(const std::string& address, PopStage stage) {
  const int32_t connected = ConnectPopServer(0, address.c_str(), "alice", "secret");
  Lines expected{"ログイン[" + address + "]..."};
  if (stage == PopStage::kGreeting || stage == PopStage::kUser) {
    EXPECT_EQ(connected, 0);
    expected.insert(expected.end(), {"POPユーザーエラー", "失敗"});
    return expected;
  }
  EXPECT_EQ(connected, 1);
  if (stage == PopStage::kTop) {
    EXPECT_EQ(TakeText(RecvPopSubject(1)), "");
    expected.push_back("サブジェクト取得失敗 No.1");
  } else {
    EXPECT_EQ(TakeText(RecvPopMail(1)), "");
    expected.push_back("メール取得失敗 No.1");
  }
  // The connection is closed: a later command fails at once.
  EXPECT_EQ(TakeText(RecvPopMail(2)), "");
  expected.push_back("メール取得失敗 No.2");
  return expected;
}

class CJobTest : public ::testing::Test {
 protected:
  CJobTest() : m_home(true) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    RecordingLog().Clear();
  }
  ~CJobTest() override {
    g_popClient.Quit();
    g_smtpSession.Close();
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
  }

  const std::string& Base() const { return m_home.Path(); }

  // The title the last close showed.
  std::string LastTitle() const {
    return RecordingLog().titleTexts.empty() ? std::string() : RecordingLog().titleTexts.back();
  }

  // A whole receiving job against a healthy server: the library is still
  // in working order after whatever went before.
  void ExpectNextReceivingJobWorks() {
    CScriptedServer good;
    HealthyPopScript(good);
    good.Start();
    m_status.Clear();
    ASSERT_EQ(ConnectPopServer(0, good.Address().c_str(), "alice", "secret"), 1) << good.Address();
    EXPECT_EQ(RecvPopCount(), 1);
    EXPECT_EQ(TakeText(RecvPopMail(1)), "all well\r\n.\r\n");
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_EQ(LastTitle(), "成功");
    EXPECT_TRUE(good.Errors().empty()) << good.Errors().front();
  }

  // The day's log holds the job's status lines.
  bool LogMentions(const std::string& text) const {
    Lines files;
    ListFiles(Base() + "/MAILLOG", "", files);
    for (const std::string& file : files) {
      if (ReadFileOrEmpty(Base() + "/MAILLOG/" + file).find(text) != std::string::npos) return true;
    }
    return false;
  }

  CTempDir m_home;
  CInstantSleepClock m_clock;
  CStatusCapture m_status;
};

}  // namespace fault
