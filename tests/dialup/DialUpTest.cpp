/*
 * Dials for real through small shell scripts and checks what the user and the log get to see. Each
 * test writes a phone book whose DialCommand names a script in a temporary folder, calls
 * DialFirstEntry, then compares the result, the status lines in g_dlgMsg, the files the scripts
 * left behind and the log. The window, the connection handle g_rasConn and TARVEX_PHONEBOOK are
 * process-wide, so the fixture sets them up and puts them back around each test. The phone book
 * has to be written before the dial that reads it.
 */
#include "dialup/DialUp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "dialup/RasConnection.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "ui/DlgMsg.h"
#include "ui/WindowBackends.h"

namespace {

// Replaces every "@DIR@" with the folder.
std::string Expand(std::string text, const std::string& dir) {
  // The search resumes behind the inserted folder, so a folder name that itself held the marker
  // could not make the loop run forever.
  for (size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at + dir.size()))
    text.replace(at, 5, dir);
  return text;
}

// In C++20 a u8 literal is made of char8_t, which std::string does not accept; the cast keeps the
// bytes as they are.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A window, a base folder, a phone book path and a few dial scripts:
//   ok       records the entry it dialled in "dialled" and succeeds
//   fail C L...  writes each L as a line on stderr and exits with C
//   killed   ends by SIGKILL
//   record A...  writes its arguments and the dial variables to "record.out"
//   hangup   writes the dial variables to "hangup.out"
class DialUpTest : public ::testing::Test {
 protected:
  DialUpTest() : m_home(true), m_clock(2006, 3, 7, 9, 5, 7) {
    m_strBook = m_home.File("phonebook.ini");
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // flag keeps "was not set" apart from "was set to nothing", so the destructor can restore
    // either.
    const char* old = std::getenv("TARVEX_PHONEBOOK");
    m_bHadBook = old != nullptr;
    if (old) m_strOldBook = old;
    setenv("TARVEX_PHONEBOOK", m_strBook.c_str(), 1);

    // "${TARVEX_DIAL_PASSWORD-unset}" prints "unset" only if the variable does not exist; an empty
    // password would print nothing. That lets a test prove the variable was withheld.
    const std::string vars =
        "printf 'entry=%s\\nnumber=%s\\nuser=%s\\npassword=%s\\ndomain=%s\\n' \"$TARVEX_DIAL_ENTRY\" "
        "\"$TARVEX_DIAL_NUMBER\" \"$TARVEX_DIAL_USER\" \"${TARVEX_DIAL_PASSWORD-unset}\" "
        "\"$TARVEX_DIAL_DOMAIN\"";
    Script("ok", "printf '%s\\n' \"$TARVEX_DIAL_ENTRY\" >> @DIR@/dialled\nexit 0\n");
    // After the shift only the lines are left, and the quoted "$@" keeps a line with blanks whole.
    // The text is an argument of printf, not its format, so "100% %s" comes out unchanged.
    Script("fail", "code=$1; shift\nfor l in \"$@\"; do printf '%s\\n' \"$l\" >&2; done\nexit $code\n");
    Script("killed", "kill -9 $$\n");
    // The first redirection empties the file and the second appends, so the arguments stand before
    // the variables.
    Script("record", "for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done > @DIR@/record.out\n" + vars +
                         " >> @DIR@/record.out\n");
    Script("hangup", vars + " > @DIR@/hangup.out\n");

    // The factory has to be in place before the window opens, or the window would not get the
    // headless backend.
    g_dlgMsg.SetBackendFactoryForTesting(&CreateHeadlessBackend);
    OpenProgressWindow(kTitleReceiving);
  }

  // Undoes the constructor: the window goes while its headless factory is still set, and g_rasConn
  // is cleared so that the next test does not start with a released handle.
  ~DialUpTest() override {
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
    RasReleaseConnection(g_rasConn);
    g_rasConn = nullptr;
    if (m_bHadBook)
      setenv("TARVEX_PHONEBOOK", m_strOldBook.c_str(), 1);
    else
      unsetenv("TARVEX_PHONEBOOK");
  }

  void Script(const std::string& name, const std::string& body) {
    const std::string path = m_home.File(name);
    // The stream is a temporary, closed at the end of this statement. A script still open for
    // writing could fail to execute.
    std::ofstream(path) << "#!/bin/sh\n" << Expand(body, m_home.Path());
    ::chmod(path.c_str(), 0700);
  }

  // Replaces any earlier book, so a test can dial twice with different ones. Line ends are written
  // exactly as given, CR LF included.
  void WriteBook(const std::string& text) { std::ofstream(m_strBook, std::ios::binary) << Expand(text, m_home.Path()); }

  // The status lines without their time stamps.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    // The stamp takes the first 9 bytes; a shorter line would make substr throw and fail the test.
    for (const std::string& line : g_dlgMsg.m_lstStatus.Lines()) messages.push_back(line.substr(9));
    return messages;
  }

  // Joins the log files in directory order, which is unspecified, so two positions in the result
  // can be compared only if they lie in the same file. Without a log folder the result is empty,
  // because the error code stops the iterator from throwing.
  std::string AllLogs() const {
    std::string all;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(m_home.File("MAILLOG"), ec))
      all += ReadFileOrEmpty(file.path().string());
    return all;
  }

  // Declared first, so the folder is destroyed last, after the destructor body has closed the
  // window.
  CTempDir m_home;
  CFakeClock m_clock;
  std::string m_strBook;
  std::string m_strOldBook;
  bool m_bHadBook = false;
};

struct DialCase {
  const char* name;
  const char* book;  // nullptr: no phone book file
  int result;
  // The complete list in order; an empty one means that nothing may be shown.
  std::vector<std::string> messages;
};

class DialOutcomeTest : public DialUpTest, public ::testing::WithParamInterface<DialCase> {};

TEST_P(DialOutcomeTest, ReportsEachStep) {
  const DialCase& c = GetParam();
  if (c.book != nullptr) WriteBook(c.book);
  EXPECT_EQ(DialFirstEntry(g_dlgMsg), c.result);
  EXPECT_EQ(Messages(), c.messages);
}

// Three groups: no usable entry ends silently, bad settings give one message and no dialling line,
// and a real attempt shows the number first and then its outcome. For example, "fail 3 'modem
// ready' 'line busy' ''" writes three lines, the last one blank, and "line busy" is expected: the
// last line with text. DialProgramNotExecutable names the phone book itself, a file that exists
// but has no execute permission.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialOutcomeTest,
    ::testing::Values(
        DialCase{"NoPhoneBookFile", nullptr, 0, {}},
        DialCase{"NoEntry", "; an empty phone book\nDialCommand=@DIR@/ok\n", 0, {}},
        DialCase{"EntryWithoutName", "[]\nDialCommand=@DIR@/ok\n", 0, {}},
        DialCase{"DamagedEntry", "[isp]\nUserName=taro\nnot a setting\nDialCommand=@DIR@/ok\n", 0,
                 {"ダイアル設定取得失敗"}},
        DialCase{"PasswordTwice", "[isp]\nPassword=a\nPassword=b\nDialCommand=@DIR@/ok\n", 0,
                 {"ダイアル設定取得失敗"}},
        DialCase{"NoDialCommand", "[isp]\nLocalPhoneNumber=123\n", 0, {"TEL設定取得失敗"}},
        DialCase{"BlankDialCommand", "[isp]\nDialCommand=  \n", 0, {"TEL設定取得失敗"}},
        DialCase{"DialProgramMissing", "[isp]\nDialCommand=@DIR@/no-such-program\n", 0, {"TEL設定取得失敗"}},
        DialCase{"DialProgramNotExecutable", "[isp]\nDialCommand=@DIR@/phonebook.ini\n", 0, {"TEL設定取得失敗"}},
        DialCase{"DialCommandUnclosedQuote", "[isp]\nDialCommand=@DIR@/ok 'x\n", 0, {"TEL設定取得失敗"}},
        DialCase{"Connected", "[isp]\nLocalPhoneNumber=03-1234-5678\nDialCommand=@DIR@/ok\n", 1,
                 {"ダイアル中...[03-1234-5678]", "接続成功"}},
        DialCase{"EmptyNumberIsDialledAllTheSame", "[isp]\nDialCommand=@DIR@/ok\n", 1,
                 {"ダイアル中...[]", "接続成功"}},
        DialCase{"FailureShowsLastStderrLine",
                 "[isp]\nLocalPhoneNumber=1\nDialCommand=@DIR@/fail 3 'modem ready' 'line busy' ''\n", 0,
                 {"ダイアル中...[1]", "line busy"}},
        DialCase{"PercentInErrorTextShownUnchanged",
                 "[isp]\nLocalPhoneNumber=1\nDialCommand=@DIR@/fail 1 'busy 100% %s %n'\n", 0,
                 {"ダイアル中...[1]", "busy 100% %s %n"}},
        DialCase{"SilentFailureShowsExitStatus", "[isp]\nLocalPhoneNumber=1\nDialCommand=@DIR@/fail 7\n", 0,
                 {"ダイアル中...[1]", "ダイアル失敗(終了コード 7)"}},
        DialCase{"KilledDialShowsSignal", "[isp]\nLocalPhoneNumber=1\nDialCommand=@DIR@/killed\n", 0,
                 {"ダイアル中...[1]", "ダイアル失敗(シグナル 9)"}},
        // Held past its DialTimeout: ended, whatever it said on stderr.
        DialCase{"DialPastItsTimeOut",
                 "[isp]\nLocalPhoneNumber=1\nDialTimeout=1\nDialCommand=sh -c 'echo dialling >&2; sleep 30'\n", 0,
                 {"ダイアル中...[1]", "ダイアルタイムアウト"}}),
    [](const auto& info) { return info.param.name; });

// While SIGCHLD is ignored the kernel reaps children itself and a plain wait loses their exit
// status. Dialling one success and one failure shows that the outcome is neither lost nor assumed.
TEST_F(DialUpTest, HostIgnoringSigchldGetsTheRealOutcome) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  WriteBook("[isp]\nLocalPhoneNumber=1\nDialCommand=@DIR@/ok\n");
  const int good = DialFirstEntry(g_dlgMsg);
  WriteBook("[isp]\nLocalPhoneNumber=2\nDialCommand=@DIR@/fail 7\n");
  const int bad = DialFirstEntry(g_dlgMsg);
  ::sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(good, 1);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ダイアル中...[1]", "接続成功", "ダイアル中...[2]",
                                                  "ダイアル失敗(終了コード 7)"}));
}

TEST_F(DialUpTest, Utf8ErrorTextIsShownInCodePage932) {
  // The script emits UTF-8, while the expected text is an ordinary literal, so the comparison
  // relies on the tests being compiled with code page 932 as the execution character set.
  WriteBook("[isp]\nLocalPhoneNumber=1\nDialCommand=@DIR@/fail 1 '" + Utf8(u8"回線が話し中です") + "'\n");
  EXPECT_EQ(DialFirstEntry(g_dlgMsg), 0);
  EXPECT_EQ(Messages().back(), "回線が話し中です");
}

TEST_F(DialUpTest, OnlyTheFirstEntryIsDialledWithItsValuesInTheEnvironment) {
  // Mixes LF and CR LF lines, blanks around "=", a key in lower case and a password containing
  // "=", which must split at the first one only. In the command, 'it''s' is two quoted pieces that
  // join into the single argument "its".
  WriteBook(
      "# numbers without area code\n"
      "[first isp]\r\n"
      "LocalPhoneNumber = 1234\r\n"
      "username=taro\r\n"
      "Password=se cret=1\r\n"
      "Domain=EXAMPLE\r\n"
      "DialCommand=@DIR@/record \"two words\" 'it''s' plain\r\n"
      "[second]\n"
      "LocalPhoneNumber=9999\n"
      "DialCommand=@DIR@/ok\n");
  ASSERT_EQ(DialFirstEntry(g_dlgMsg), 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ダイアル中...[1234]", "接続成功"}));
  EXPECT_EQ(ReadFileOrEmpty(m_home.File("dialled")), "");  // the second entry's script never ran
  EXPECT_EQ(ReadFileOrEmpty(m_home.File("record.out")),
            "arg=two words\narg=its\narg=plain\n"
            "entry=first isp\nnumber=1234\nuser=taro\npassword=se cret=1\ndomain=EXAMPLE\n");
  EXPECT_EQ(AllLogs().find("se cret"), std::string::npos);
}

TEST_F(DialUpTest, FailedDialIsHungUpAtTheClose) {
  WriteBook("[isp]\nLocalPhoneNumber=42\nUserName=taro\nPassword=pw\n"
            "DialCommand=@DIR@/fail 2 'no carrier'\nHangUpCommand=@DIR@/hangup\n");
  // A failed dial still leaves a handle, which the close needs for the hang-up; the empty
  // hangup.out shows that nothing has been hung up yet.
  ASSERT_EQ(DialFirstEntry(g_dlgMsg), 0);
  ASSERT_NE(g_rasConn, nullptr);
  EXPECT_EQ(ReadFileOrEmpty(m_home.File("hangup.out")), "");

  EXPECT_EQ(CloseProgressWindow(1, 0), 1);
  const std::string log = AllLogs();
  // The leading blank and the CR LF tie the match to the end of a log line.
  const size_t error = log.find(" no carrier\r\n");
  const size_t close = log.find(" 切断処理...\r\n");
  ASSERT_NE(error, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  EXPECT_LT(error, close);
  // The hang-up gets the entry's values but never the password.
  EXPECT_EQ(ReadFileOrEmpty(m_home.File("hangup.out")),
            "entry=isp\nnumber=42\nuser=taro\npassword=unset\ndomain=\n");
  EXPECT_NE(g_rasConn, nullptr);  // kept until the next dial

  // The next dial releases the old handle first, even when it finds nothing.
  std::filesystem::remove(m_strBook);
  EXPECT_EQ(DialFirstEntry(g_dlgMsg), 0);
  EXPECT_EQ(g_rasConn, nullptr);
}

TEST_F(DialUpTest, PasswordNeverReachesStatusLinesOrLog) {
  // The script repeats the password on stderr, the one way it could reach the screen. Its nine
  // characters become four asterisks.
  WriteBook("[isp]\nLocalPhoneNumber=1\nUserName=taro\nPassword=Pa55-word\n"
            "DialCommand=@DIR@/fail 1 'login Pa55-word rejected'\n");
  EXPECT_EQ(DialFirstEntry(g_dlgMsg), 0);
  EXPECT_EQ(Messages().back(), "login **** rejected");
  const std::string log = AllLogs();
  // Finding the masked line first proves the log was written, so the missing password below is not
  // just the result of an empty log.
  EXPECT_NE(log.find("login **** rejected"), std::string::npos);
  EXPECT_EQ(log.find("Pa55-word"), std::string::npos);
}

}  // namespace
