// The mailbox functions as a real host uses them: a separate C program that
// loads libtarvex.so with dlopen, run from a folder of its own (the log
// folder MAILLOG appears beside it), against Dovecot, with the real clock.
// The host draws no window, so its closes come without the pause (that is
// timed on a screen in tests/ui_gtk).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/DovecotServer.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct HostRun {
  Lines results;   // "connect=1", "count=3", ...
  Lines messages;  // status lines without their time
  long disconnectMs = -1;
};

class MailboxHostTest : public ::testing::Test {
 protected:
  MailboxHostTest() {
    unsetenv("TARVEX_HOME");  // the base folder is the host program's folder
    m_strHost = m_folder.File("mailbox_host");
    fs::copy_file(TARVEX_MAILBOX_HOST, m_strHost);
    fs::permissions(m_strHost, fs::perms::owner_all);
    m_server.AddUser("alice", "secret");
  }

  HostRun Run(const Lines& commands) {
    Lines argv{m_strHost, TARVEX_SHARED_LIBRARY};
    argv.insert(argv.end(), commands.begin(), commands.end());
    const SubprocessResult r = RunSubprocess(argv, {"TARVEX_WINDOW=none"});
    EXPECT_EQ(r.nExitCode, 0) << r.strStderr;
    HostRun run;
    std::istringstream out(r.strStdout);
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("status=", 0) == 0) {
        run.messages.push_back(line.substr(7 + 9));  // "status=" and "hh:mm:ss "
      } else if (line.rfind("disconnect=", 0) == 0) {
        const size_t ms = line.find(" ms=");
        run.disconnectMs = std::atol(line.c_str() + ms + 4);
        run.results.push_back(line.substr(0, ms));
      } else {
        run.results.push_back(line);
      }
    }
    return run;
  }

  // The messages of today's log records, in order ("YYYY/MM/DD hh:mm:ss
  // hh:mm:ss message" each, ending in CR LF).
  Lines LoggedMessages() const {
    const Platform::LocalTime now = Platform::GetLocalTime();
    char name[16];
    std::snprintf(name, sizeof name, "%02d.txt", now.nDay);
    const std::string log = ReadFileOrEmpty(m_folder.File("MAILLOG/" + std::string(name)));
    Lines messages;
    size_t pos = 0;
    while (pos < log.size()) {
      const size_t end = log.find("\r\n", pos);
      if (end == std::string::npos) {
        ADD_FAILURE() << "record without CR LF: " << log.substr(pos);
        break;
      }
      messages.push_back(log.substr(pos + 29, end - pos - 29));
      pos = end + 2;
    }
    return messages;
  }

  std::string LoginLine() const { return "ログイン[" + m_server.Address() + "]..."; }

  CTempDir m_folder;
  CDovecotServer m_server;
  std::string m_strHost;
};

TEST_F(MailboxHostTest, ReceivingRunsThroughTheSharedObject) {
  m_server.Deliver("alice", "Subject: Hello\n\nfirst\n");
  m_server.Deliver("alice", "From: x@example.com\n\nno subject\n");
  m_server.Deliver("alice", "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\n\nthird\n");

  // A run with two failures among successes: a failed close, at once.
  HostRun first = Run({"connect", "0", m_server.Address(), "alice", "secret", "count", "subject", "1", "subject",
                       "2", "subject", "3", "subject", "9", "delete", "2", "delete", "2", "disconnect"});
  EXPECT_EQ(first.results, (Lines{"connect=1", "count=3", "subject=Hello", "subject=",
                                  "subject==?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "subject=", "delete=1", "delete=0",
                                  "disconnect=1"}));
  const Lines firstMessages{LoginLine(),
                            "メール[Hello]",
                            "メール[]",
                            "メール[=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=]",
                            "サブジェクト取得失敗 No.9",
                            "メール削除失敗 No.2",
                            "終了..."};
  EXPECT_EQ(first.messages, firstMessages);
  EXPECT_GE(first.disconnectMs, 0);
  EXPECT_LT(first.disconnectMs, 1500);
  EXPECT_EQ(LoggedMessages(), firstMessages);
  EXPECT_EQ(m_server.MessageCount("alice"), 2u);

  // The deletion took effect at QUIT; an all-successful run closes at once too.
  HostRun second = Run({"connect", "0", m_server.Address(), "alice", "secret", "count", "subject", "2", "disconnect"});
  EXPECT_EQ(second.results,
            (Lines{"connect=1", "count=2", "subject==?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "disconnect=1"}));
  EXPECT_GE(second.disconnectMs, 0);
  EXPECT_LT(second.disconnectMs, 1500);

  // A wrong password: the failed Connect leaves the window for Disconnect.
  HostRun third = Run({"connect", "0", m_server.Address(), "alice", "wrong", "count", "disconnect"});
  EXPECT_EQ(third.results, (Lines{"connect=0", "count=0", "disconnect=1"}));
  EXPECT_EQ(third.messages,
            (Lines{LoginLine(), "POPパスワードエラー", "POP認証失敗[-ERR [AUTH] Authentication failed.]", "失敗",
                   "ステータス取得失敗", "終了..."}));
  EXPECT_GE(third.disconnectMs, 0);
  EXPECT_LT(third.disconnectMs, 1500);

  // The log holds the three runs in order.
  Lines all = firstMessages;
  all.insert(all.end(), {LoginLine(), "メール[=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=]", "終了..."});
  all.insert(all.end(), third.messages.begin(), third.messages.end());
  EXPECT_EQ(LoggedMessages(), all);
}

}  // namespace
