// The mailbox exports against a real Dovecot, through the static archive,
// with an instant-sleep clock so the closing pause costs nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "platform/Clock.h"
#include "pop3/PopClient.h"
#include "support/DovecotServer.h"
#include "support/InstantSleepClock.h"
#include "support/ReceivingJobTest.h"
#include "support/RecordingBackend.h"
#include "support/ScriptedServer.h"
#include "support/StatusCapture.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"

namespace {

using Lines = std::vector<std::string>;

// The Dovecot server, the clock, the status capture and LoginLine() come from the base class; this
// one adds only the timed check of the close.
class MailboxFunctionsTest : public CReceivingJobTest {
 protected:
  // The title at the close and the pause it chose.
  void ExpectClose(const char* text, uint32_t colour, uint64_t pauseMs) {
    // SleptMs() is a running total over the whole test, and some tests close twice, so only the
    // difference across this close counts.
    const uint64_t sleptBefore = m_clock.SleptMs();
    ExpectClosedWith(text, colour);
    const uint64_t slept = m_clock.SleptMs() - sleptBefore;
    // The 100 ms of slack is far smaller than the gap between the two pauses in use, so a 6000 ms
    // pause cannot pass where 3000 is expected.
    EXPECT_GE(slept, pauseMs);
    EXPECT_LE(slept, pauseMs + 100);
  }
};

// One login and what it must give. reasonLine is looked at only when failureLine is set, and stays
// null where the server never got to refuse the password.
struct LoginCase {
  const char* name;
  const char* user;
  const char* password;
  int32_t result;
  const char* failureLine;  // null on success
  const char* reasonLine = nullptr;  // the server's refusal after it
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class MailboxLoginTest : public MailboxFunctionsTest, public ::testing::WithParamInterface<LoginCase> {};

// The expected lines grow along with the run: they are compared once after Connect and again after
// the close, which shows which call wrote which line.
TEST_P(MailboxLoginTest, ReportsTheLoginAndColoursTheClose) {
  const LoginCase& c = GetParam();
  EXPECT_EQ(ConnectPopServer(0, m_server.Address().c_str(), c.user, c.password), c.result);
  Lines expected{LoginLine()};
  if (c.failureLine != nullptr) {
    expected.push_back(c.failureLine);
    if (c.reasonLine != nullptr) expected.push_back(c.reasonLine);
    expected.push_back("失敗");
  }
  // Compared before the close, so the "失敗" of a refused login is known to come from Connect
  // itself.
  EXPECT_EQ(m_status.Messages(), expected);
  // The flag follows the login result, and it is what the later calls change and the close's
  // colour reflects.
  EXPECT_EQ(g_popSucceeded, c.result);
  if (c.result) {
    ExpectClose("成功", kColorBlue, 3000);
  } else {
    ExpectClose("失敗", kColorRed, 6000);
  }
  expected.push_back("終了...");
  EXPECT_EQ(m_status.Messages(), expected);
}

// The brackets hold the server's reply as it came. A login stopped before its command was sent has
// no such line.
const char* const kDovecotRefusal = "POP認証失敗[-ERR [AUTH] Authentication failed.]";

// A null password draws the same server refusal as a wrong one, so the login still goes as far as
// PASS. The last argument names each case by its own name field, which must be unique and made of
// letters and digits for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(
    Logins, MailboxLoginTest,
    ::testing::Values(LoginCase{"Success", "alice", "secret", 1, nullptr},
                      // Dovecot takes any USER and refuses at PASS.
                      LoginCase{"UnknownUser", "mallory", "secret", 0, "POPパスワードエラー", kDovecotRefusal},
                      LoginCase{"WrongPassword", "alice", "guess", 0, "POPパスワードエラー", kDovecotRefusal},
                      LoginCase{"NullPassword", "alice", nullptr, 0, "POPパスワードエラー", kDovecotRefusal},
                      // A line break would smuggle a command in: not sent.
                      LoginCase{"UserWithLineBreak", "alice\r\nquit", "secret", 0, "POPユーザーエラー"},
                      LoginCase{"PasswordWithLineFeed", "alice", "secret\nquit", 0, "POPパスワードエラー"}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// Messages are numbered from 1 in the order of delivery, so subject N below belongs to the Nth
// Deliver call.
TEST_F(MailboxFunctionsTest, CountsAndSubjectsOfAFullMailbox) {
  m_server.Deliver("alice", "From: a@example.com\nSubject: Hello\n\nfirst\n");
  m_server.Deliver("alice", "From: a@example.com\n\nno subject here\n");
  m_server.Deliver("alice", "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\nX-Other: 1\n\nthird\n");
  m_server.Deliver("alice", "X-Subject: decoy\nSubject:tight\n\nfourth\n");
  m_server.Deliver("alice", "subject: =?ISO-2022-JP?B?GyRCJUYbKEI=?=\n =?ISO-2022-JP?B?GyRCJTkbKEI=?=\n\nfifth\n");
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(RecvPopCount(), 5);
  EXPECT_EQ(TakeText(RecvPopSubject(1)), "Hello");
  EXPECT_EQ(TakeText(RecvPopSubject(2)), "");
  // Encoded words stay as they came.
  EXPECT_EQ(TakeText(RecvPopSubject(3)), "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=");
  // Only a field that starts its line counts; without a blank after the
  // colon nothing is skipped.
  EXPECT_EQ(TakeText(RecvPopSubject(4)), "tight");
  // A lower-case name is found, and a folded value comes whole, without its
  // line breaks.
  const std::string folded = "=?ISO-2022-JP?B?GyRCJUYbKEI=?= =?ISO-2022-JP?B?GyRCJTkbKEI=?=";
  // Only the line break of the fold goes; the blank that began the continuation line stays and
  // separates the two encoded words.
  EXPECT_EQ(TakeText(RecvPopSubject(5)), folded);
  // Each subject read gives one line, even an empty one as "メール[]", while RecvPopCount gives none.
  EXPECT_EQ(m_status.Messages(),
            (Lines{LoginLine(), "メール[Hello]", "メール[]", "メール[=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=]",
                   "メール[tight]", "メール[" + folded + "]"}));
  ExpectClose("成功", kColorBlue, 3000);
}

TEST_F(MailboxFunctionsTest, EmptyMailboxCountsZeroSilently) {
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  // A failed count returns 0 as well. What tells an empty mailbox apart is that no failure line
  // follows and g_popSucceeded stays 1.
  EXPECT_EQ(RecvPopCount(), 0);
  EXPECT_EQ(m_status.Messages(), Lines{LoginLine()});
  EXPECT_EQ(g_popSucceeded, 1);
  ExpectClose("成功", kColorBlue, 3000);
}

TEST_F(MailboxFunctionsTest, SubjectBeyondTheMailboxFailsAtOnce) {
  m_server.Deliver("alice", "Subject: only\n\nbody\n");
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  // The tick count is an unsigned 32-bit value, so the difference taken below is right even if the
  // counter wraps in between.
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(TakeText(RecvPopSubject(5)), "");
  // The negative reply is one line: no 20 s wait for a terminating line.
  EXPECT_LT(Platform::GetTickCount32() - start, 5000u);
  EXPECT_EQ(m_status.Messages(), (Lines{LoginLine(), "サブジェクト取得失敗 No.5"}));
  // The login had set the flag to 1; one failed subject is enough to clear it and turn the close
  // red.
  EXPECT_EQ(g_popSucceeded, 0);
  ExpectClose("失敗", kColorRed, 6000);
}

// Two sessions: the first deletes message 1 twice and closes as failed, the second shows what the
// mailbox holds after that.
TEST_F(MailboxFunctionsTest, DeletedMessageIsGoneAfterQuit) {
  m_server.Deliver("alice", "Subject: one\n\n1\n");
  m_server.Deliver("alice", "Subject: two\n\n2\n");
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(DelPopMail(1), 1);
  EXPECT_EQ(m_status.Messages(), Lines{LoginLine()});  // success is silent
  // POP3 only marks a message until QUIT and does not renumber the others, so number 1 still means
  // the deleted message here and the second try is refused, rather than hitting "two".
  EXPECT_EQ(DelPopMail(1), 0);
  EXPECT_EQ(m_status.Messages(), (Lines{LoginLine(), "メール削除失敗 No.1"}));
  // Only a failed deletion in the run: the close is red.
  ExpectClose("失敗", kColorRed, 6000);
  // Counted after the close, because the marked message is removed only at QUIT. The red close did
  // not undo the deletion that succeeded.
  EXPECT_EQ(m_server.MessageCount("alice"), 1u);

  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(g_popSucceeded, 1);  // the next Connect starts a fresh result
  EXPECT_EQ(RecvPopCount(), 1);
  // In the new session the numbers start again, so the former message 2 is now message 1.
  EXPECT_EQ(TakeText(RecvPopSubject(1)), "two");
  ExpectClose("成功", kColorBlue, 3000);
}

TEST_F(MailboxFunctionsTest, DeletionWithoutQuitKeepsTheMessage) {
  m_server.Deliver("alice", "Subject: one\n\n1\n");
  {
    // The client is used directly, in a block of its own, so that its destructor drops the
    // connection before the next login. Going through the exports would end in
    // DisConnectPopServer, which sends QUIT.
    CPopClient client;
    ASSERT_TRUE(client.Login("127.0.0.1", m_server.Port(), "alice", "secret").LoggedIn());
    EXPECT_EQ(client.Delete(1), 1);
    // The connection ends without QUIT when the client goes away.
  }
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1);
  // Delete had returned 1, yet the message is still there: the mark was lost with the session.
  EXPECT_EQ(RecvPopCount(), 1);
  ExpectClose("成功", kColorBlue, 3000);
}

// The flag is set to 1 again before each call; otherwise the 0 left by the call before would hide
// one that does not clear it.
TEST_F(MailboxFunctionsTest, FunctionsWithoutLoginFailQuietly) {
  // No window open: the failure lines go nowhere, the flags still move.
  g_popSucceeded = 1;
  EXPECT_EQ(RecvPopCount(), 0);
  EXPECT_EQ(g_popSucceeded, 0);
  g_popSucceeded = 1;
  EXPECT_EQ(TakeText(RecvPopSubject(1)), "");
  EXPECT_EQ(g_popSucceeded, 0);
  g_popSucceeded = 1;
  EXPECT_EQ(DelPopMail(1), 0);
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_TRUE(m_status.Messages().empty());
  // Disconnect with no window: nothing to show, so no pause, and 0.
  const uint64_t sleptBefore = m_clock.SleptMs();
  // The result is 0 here because there was no window to close, not because a login had failed:
  // after a failed login the window is still open and has its close.
  EXPECT_EQ(DisConnectPopServer(), 0);
  EXPECT_EQ(m_clock.SleptMs() - sleptBefore, 0u);
}

TEST_F(MailboxFunctionsTest, FailedStatReportsAndColoursTheCloseRed) {
  ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "guess"), 0);
  EXPECT_EQ(RecvPopCount(), 0);
  // The failed login left the window open, so this failure line is shown, unlike in the test
  // without a login. Only the last line is compared, as the login's own lines are covered by the
  // login cases.
  EXPECT_EQ(m_status.Messages().back(), "ステータス取得失敗");
  ExpectClose("失敗", kColorRed, 6000);
}

TEST_F(MailboxFunctionsTest, RefusedConnectionFailsAtOnceWithoutUser) {
  // Nothing listens on this port, so the connection is refused at once. The line about a
  // connection time-out is the one shown for a refusal too, and no user error follows because USER
  // was never reached.
  const std::string address = "127.0.0.1:" + std::to_string(CScriptedServer::UnusedPort());
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 0);
  EXPECT_LT(Platform::GetTickCount32() - start, 2000u);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", "POP接続タイムアウト", "失敗"}));
  ExpectClose("失敗", kColorRed, 6000);
}

TEST_F(MailboxFunctionsTest, UnresolvableHostFailsAtOnce) {
  const uint32_t start = Platform::GetTickCount32();
  // Names under .invalid are reserved and never resolve. The failure reads the same as a refused
  // connection; the time limit is wider to leave room for the resolver.
  EXPECT_EQ(ConnectPopServer(0, "no-such-host.invalid", "alice", "secret"), 0);
  EXPECT_LT(Platform::GetTickCount32() - start, 5000u);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[no-such-host.invalid]...", "POP接続タイムアウト", "失敗"}));
  ExpectClose("失敗", kColorRed, 6000);
}

TEST_F(MailboxFunctionsTest, StatCountAfterTabAndQuotes) {
  struct Case {
    const char* reply;
    int32_t count;
  };
  // The count is the first number after "+OK": a tab ends it as a blank does, quotes around it are
  // dropped, and reading stops at the first character that is no digit, so "12abc" gives 12.
  const Case cases[] = {
      {"+OK 12 3456\r\n", 12},
      {"+OK 7\t99\r\n", 7},
      {"+OK \"5\" 10\r\n", 5},
      {"+OK 12abc 10\r\n", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Each reply gets a server of its own, whose script covers one session from greeting to quit.
    CScriptedServer server;
    server.Send("+OK ready\r\n")
        .ExpectLine("user u").Send("+OK\r\n")
        .ExpectLine("pass p").Send("+OK\r\n")
        .ExpectLine("stat").Send(c.reply)
        .ExpectLine("quit").Send("+OK bye\r\n").Close();
    server.Start();
    m_status.Clear();
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "u", "p"), 1);
    EXPECT_EQ(RecvPopCount(), c.count);
    EXPECT_EQ(g_popSucceeded, 1);
    ExpectClose("成功", kColorBlue, 3000);
    // The script ends with quit, so it can finish only after the close above; the errors are read
    // once it has.
    EXPECT_TRUE(server.WaitFinished(1, 5000));
    EXPECT_TRUE(server.Errors().empty());
  }
}


TEST_F(MailboxFunctionsTest, AddressForms) {
  struct Case {
    bool bIpv6;
    // The port is known only once the server exists, so each case holds a function that builds the
    // address. The lambdas capture nothing and so convert to plain function pointers.
    std::string (*address)(int port);
  };
  const Case cases[] = {
      {false, [](int port) { return "127.0.0.1:" + std::to_string(port); }},
      {false, [](int port) { return "localhost:" + std::to_string(port); }},
      {true, [](int port) { return "[::1]:" + std::to_string(port); }},
  };
  for (const Case& c : cases) {
    // The flag picks the address family the server listens on; the brackets in "[::1]:port" keep
    // the colons of the address apart from the one before the port.
    CScriptedServer server(c.bIpv6);
    server.Send("+OK ready\r\n").ExpectLine("user u").Send("+OK\r\n").ExpectLine("pass p").Send("+OK\r\n")
        .ExpectLine("quit").Send("+OK\r\n").Close();
    server.Start();
    const std::string address = c.address(server.Port());
    SCOPED_TRACE(address);
    m_status.Clear();
    EXPECT_EQ(ConnectPopServer(0, address.c_str(), "u", "p"), 1);
    // The login line repeats the address exactly as the caller gave it, brackets and port
    // included.
    EXPECT_EQ(m_status.Messages(), Lines{"ログイン[" + address + "]..."});
    ExpectClose("成功", kColorBlue, 3000);
    EXPECT_TRUE(server.WaitFinished(1, 5000));
  }
}


// Dialling first: the dial's lines come before the login's, and the close
// adds "切断処理..." after "終了...".
TEST_F(MailboxFunctionsTest, DialsBeforeLoggingIn) {
  struct Case {
    const char* book;
    int32_t result;
    Lines connectLines;  // with "@LOGIN@" for the login line
    const char* title;
  };
  const Case cases[] = {
      // An empty phone book: the line that says so, and no login.
      {"; nothing here\n", 0, {"ダイアル失敗[接続先がありません]"}, "失敗"},
      {"[isp]\nLocalPhoneNumber=03-1\nDialCommand=/bin/true\nHangUpCommand=/bin/true\n", 1,
       {"ダイアル中...[03-1]", "接続成功", "@LOGIN@"}, "成功"},
  };
  const std::string book = m_home.File("phonebook.ini");
  const char* old = std::getenv("TARVEX_PHONEBOOK");
  // Copied now, because the pointer from getenv may no longer be valid after setenv. Later on, old
  // is only tested for null.
  const std::string oldBook = old != nullptr ? old : "";
  setenv("TARVEX_PHONEBOOK", book.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.book);
    // The temporary stream is closed at the end of this statement, so the whole book is on disk
    // before Connect reads it.
    std::ofstream(book, std::ios::binary | std::ios::trunc) << c.book;
    m_status.Clear();
    // The leading 1 asks for the dial; the other tests pass 0 and go straight to the login.
    EXPECT_EQ(ConnectPopServer(1, m_server.Address().c_str(), "alice", "secret"), c.result);
    Lines expected;
    for (const std::string& line : c.connectLines) expected.push_back(line == "@LOGIN@" ? LoginLine() : line);
    EXPECT_EQ(m_status.Messages(), expected);
    ExpectClose(c.title, c.result ? kColorBlue : kColorRed, c.result ? 3000 : 6000);
    expected.push_back("終了...");
    // Expected in both cases, so the hang-up line comes even when the phone book had nothing to
    // dial.
    expected.push_back("切断処理...");
    EXPECT_EQ(m_status.Messages(), expected);
  }
  // The environment belongs to the whole process. A variable that was not set before is removed
  // rather than left empty, so later tests find it as it was.
  if (old != nullptr) {
    setenv("TARVEX_PHONEBOOK", oldBook.c_str(), 1);
  } else {
    unsetenv("TARVEX_PHONEBOOK");
  }
}

}  // namespace
