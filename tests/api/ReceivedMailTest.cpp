// RecvPopSubjectText, RecvPopMailText, RecvPopMailFiles and RecvPopUidl
// against a real Dovecot: messages as Python's email package writes them and
// as the mail programs s-nail and mutt compose them, with the subject, text
// and files Python itself reads from them (converted to code page 932 by
// Python), then damaged messages and the few characters where Windows'
// mapping is not Python's.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "support/DovecotServer.h"
#include "support/ReceivingJobTest.h"
#include "support/StatusCapture.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"
#include "tarvex.h"

namespace {

using Lines = std::vector<std::string>;

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

struct StoredFile {
  std::string strName;  // code page 932
  std::string strData;
};

struct PythonMail {
  std::string strName;
  std::string strMessage;
  std::string strSubject;
  std::string strText;
  size_t nLacking = 0;
  std::vector<StoredFile> files;
};

// Runs a script of tests/api that prints a table of mails, one per line.
std::vector<PythonMail> ReadMailTable(const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv{"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/tests/api/" + script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const SubprocessResult made = RunSubprocess(argv);
  EXPECT_EQ(made.nExitCode, 0) << made.strStderr;
  std::vector<PythonMail> mails;
  for (const std::string& line : SplitLines(made.strStdout, "\n")) {
    if (line.empty()) continue;
    const std::vector<std::string> fields = SplitLines(line, "\t");
    if (fields.size() != 6) {
      ADD_FAILURE() << "bad line: " << line.substr(0, 60);
      continue;
    }
    PythonMail mail{fields[0], FromHex(fields[1]), FromHex(fields[2]), FromHex(fields[3]), std::stoul(fields[4]), {}};
    if (!fields[5].empty()) {
      for (const std::string& file : SplitLines(fields[5], ",")) {
        const size_t colon = file.find(':');
        mail.files.push_back(StoredFile{FromHex(file.substr(0, colon)), FromHex(file.substr(colon + 1))});
      }
    }
    mails.push_back(std::move(mail));
  }
  return mails;
}

size_t FilesIn(const std::string& folder) {
  size_t count = 0;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return count;
}

class ReceivedMailTest : public CReceivingJobTest {
 protected:
  void Connect() { ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1); }
  // Delivers the mails and reads each one back through the three functions.
  void ExpectReadAsPythonReadsThem(const std::vector<PythonMail>& mails);
  std::string MailFile(const std::string& name) const { return m_home.Path() + "/MAIL/" + name; }
  std::string TempFile(const std::string& name) const { return m_home.Path() + "/MAIL_TEMP/" + name; }
};

void ReceivedMailTest::ExpectReadAsPythonReadsThem(const std::vector<PythonMail>& mails) {
  for (const PythonMail& mail : mails) m_server.Deliver("alice", mail.strMessage);
  Connect();
  for (size_t i = 0; i < mails.size(); ++i) {
    const PythonMail& mail = mails[i];
    SCOPED_TRACE(mail.strName);
    const int32_t number = static_cast<int32_t>(i + 1);
    EXPECT_EQ(TakeText(RecvPopSubjectText(number)), mail.strSubject);
    m_status.Clear();
    EXPECT_EQ(TakeText(RecvPopMailText(number)), mail.strText);
    const std::string lacking = "Shift_JISにない文字" + std::to_string(mail.nLacking) + "個を〓に置換 No." +
                                std::to_string(number);
    const Lines statuses = m_status.Messages();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), lacking), mail.nLacking > 0 ? 1 : 0);

    const Lines paths = SplitLines(TakeText(RecvPopMailFiles(number)), "\r\n");
    ASSERT_EQ(paths.size(), mail.files.size() + 1);
    EXPECT_EQ(paths[0].rfind(m_home.Path() + "/MAIL/", 0), 0u) << paths[0];
    EXPECT_TRUE(paths[0].ends_with(".eml"));
    for (size_t f = 0; f < mail.files.size(); ++f) {
      EXPECT_EQ(paths[f + 1], TempFile(mail.files[f].strName));
      EXPECT_EQ(ReadFileOrEmpty(paths[f + 1]), mail.files[f].strData);
    }
    EXPECT_EQ(g_popSucceeded, 1);
  }
  ExpectClosedWith("成功", kColorBlue);
}

TEST_F(ReceivedMailTest, MessagesWrittenByPythonReadAsPythonReadsThem) {
  const std::vector<PythonMail> mails = ReadMailTable("make_received_mails.py");
  ASSERT_GE(mails.size(), 10u);
  ExpectReadAsPythonReadsThem(mails);
}

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (const std::string& folder : SplitLines(path != nullptr ? path : "/usr/bin:/bin", ":")) {
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    std::error_code error;
    const auto permissions = std::filesystem::status(candidate, error).permissions();
    if (std::filesystem::is_regular_file(candidate, error) &&
        (permissions & std::filesystem::perms::others_exec) != std::filesystem::perms::none)
      return candidate.string();
  }
  return {};
}

// Each program composes, in batch mode, the mail its users send: a Japanese
// subject, a UTF-8 or ISO-2022-JP text, attachments with Japanese names.
class ClientMailTest : public ReceivedMailTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClientMailTest, MessagesComposedByTheProgramReadAsPythonReadsThem) {
  if (ProgramOnPath(GetParam()).empty()) GTEST_SKIP() << GetParam() << " is not installed";
  CTempDir work;
  const std::vector<PythonMail> mails = ReadMailTable("make_client_mails.py", {GetParam(), work.Path()});
  ASSERT_EQ(mails.size(), 3u);
  ExpectReadAsPythonReadsThem(mails);
}

INSTANTIATE_TEST_SUITE_P(Programs, ClientMailTest, ::testing::Values("s-nail", "mutt"), [](const auto& info) {
  return std::string(info.param) == "s-nail" ? std::string("SNail") : std::string("Mutt");
});

TEST_F(ReceivedMailTest, NamesAlreadyStoredAreKeptAndNumbered) {
  const std::string message =
      "Subject: scan\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
      "Content-Type: text/plain\n\nsee attached\n--b\nContent-Type: application/pdf\n"
      "Content-Disposition: attachment; filename=scan.pdf\nContent-Transfer-Encoding: base64\n\nb25l\n--b--\n";
  m_server.Deliver("alice", message);
  Connect();
  const Lines first = SplitLines(TakeText(RecvPopMailFiles(1)), "\r\n");
  const Lines second = SplitLines(TakeText(RecvPopMailFiles(1)), "\r\n");
  EXPECT_EQ(first, (Lines{MailFile("scan.eml"), TempFile("scan.pdf")}));
  EXPECT_EQ(second, (Lines{MailFile("scan (2).eml"), TempFile("scan (2).pdf")}));
  EXPECT_EQ(ReadFileOrEmpty(TempFile("scan.pdf")), "one");
  // The old single-file call on the same mail: nothing for a multipart mail.
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
  ExpectClosedWith("失敗", kColorRed);
}

// Code points where Windows' code page 932 differs from other mappings,
// the NEC rows that ISO-2022-JP mail carries, and an RFC 2231 name in
// sections with a charset.
TEST_F(ReceivedMailTest, WindowsMappingAndNecRows) {
  m_server.Deliver("alice",
                   "Subject: =?UTF-8?B?4oCT44CcIOKIkg==?=\nContent-Type: text/plain; charset=utf-8\n"
                   "Content-Transfer-Encoding: 8bit\n\n\xE3\x80\x9C\xE2\x88\x92\xEF\xBD\x9E\xE2\x80\x96\n");
  m_server.Deliver("alice",
                   "Subject: nec\nContent-Type: text/plain; charset=ISO-2022-JP\n\n\x1b$B-!-jy|\x1b(B\n");
  m_server.Deliver("alice",
                   "Subject: sections\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
                   "Content-Type: application/octet-stream\nContent-Disposition: attachment;\n"
                   " filename*0*=iso-8859-1''r%E9sum;\n filename*1*=%E9.txt\nContent-Transfer-Encoding: base64\n\n"
                   "eA==\n--b--\n");
  Connect();
  // U+2013 has no code page 932 form; U+FF5E is Windows' 0x8160, and the
  // JIS readings U+301C, U+2212, U+2016 land on the same codes as their
  // Windows twins.
  EXPECT_EQ(TakeText(RecvPopSubjectText(1)), "〓\x81\x60 \x81\x7C");
  EXPECT_EQ(TakeText(RecvPopMailText(1)), "\x81\x60\x81\x7C\x81\x60\x81\x61\r\n");
  // Row 13 (0x2D21, 0x2D6A) and an NEC-selected code (0x797C) by the JIS
  // X 0208 to Shift_JIS arithmetic.
  EXPECT_EQ(TakeText(RecvPopMailText(2)), "\x87\x40\x87\x8A\xED\x9C\r\n");
  EXPECT_EQ(TakeText(RecvPopMailFiles(3)), MailFile("sections.eml") + "\r\n" + TempFile("r〓sum〓.txt"));
  EXPECT_EQ(m_status.Messages()[2], "Shift_JISにない文字1個を〓に置換 No.1");
  ExpectClosedWith("成功", kColorBlue);
}

// Damaged mail gives what can be read and a status line; a cut base64
// file is not written, the others are; nothing lands outside the folders.
TEST_F(ReceivedMailTest, DamagedMessagesGiveWhatCanBeRead) {
  // No closing boundary.
  m_server.Deliver("alice",
                   "Subject: open\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\n"
                   "kept text\n");
  // A charset nobody knows: read as a mail without one.
  m_server.Deliver("alice", "Subject: odd\nContent-Type: text/plain; charset=x-unknown-42\n\nplain \x93\xFA\n");
  // A cut base64 file beside a whole one, one with a path for a name.
  m_server.Deliver("alice",
                   "Subject: cut\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nt\n"
                   "--b\nContent-Disposition: attachment; filename=\"../../evil.bin\"\n"
                   "Content-Transfer-Encoding: base64\n\nb2s=\n"
                   "--b\nContent-Disposition: attachment; filename=cut.bin\nContent-Transfer-Encoding: base64\n\n"
                   "b2s\n--b--\n");
  // HTML only, the message ending inside a tag.
  m_server.Deliver("alice", "Subject: html\nContent-Type: text/html\n\n<style>b{}</STYLE><div>a&lt;b</div><p>c<b");
  Connect();
  EXPECT_EQ(TakeText(RecvPopMailText(1)), "kept text\r\n");
  EXPECT_EQ(TakeText(RecvPopMailText(2)), "plain \x93\xFA\r\n");
  EXPECT_EQ(TakeText(RecvPopMailText(4)), "a<b\r\nc\r\n");
  EXPECT_EQ(m_status.Messages(),
            (Lines{LoginLine(), "メール破損 No.1", "不明な文字コード[x-unknown-42] No.2"}));
  EXPECT_EQ(g_popSucceeded, 1);
  m_status.Clear();
  EXPECT_EQ(TakeText(RecvPopMailFiles(3)), MailFile("cut.eml") + "\r\n" + TempFile("evil.bin"));
  EXPECT_EQ(ReadFileOrEmpty(TempFile("evil.bin")), "ok");
  EXPECT_EQ(m_status.Messages(), (Lines{"No.3 メール保存[" + MailFile("cut.eml") + "]",
                                        "No.3 添付ファイル[" + TempFile("evil.bin") + "]",
                                        "添付ファイル不完全[cut.bin] No.3"}));
  EXPECT_EQ(FilesIn(m_home.Path() + "/MAIL_TEMP"), 1u);
  EXPECT_EQ(g_popSucceeded, 0);
  ExpectClosedWith("失敗", kColorRed);
}

TEST_F(ReceivedMailTest, AtMostAThousandFilesFromOneMail) {
  std::string message = "Subject: many\nContent-Type: multipart/mixed; boundary=b\n\n";
  for (int i = 0; i < 1003; ++i) {
    message += "--b\nContent-Disposition: attachment; filename=f.txt\n\nx\n";
  }
  m_server.Deliver("alice", message + "--b--\n");
  Connect();
  const Lines paths = SplitLines(TakeText(RecvPopMailFiles(1)), "\r\n");
  ASSERT_EQ(paths.size(), 1001u);
  EXPECT_EQ(paths[1000], TempFile("f (1000).txt"));
  EXPECT_EQ(FilesIn(m_home.Path() + "/MAIL_TEMP"), 1000u);
  EXPECT_EQ(m_status.Messages().back(), "添付ファイル3個を省略 No.1");
  ExpectClosedWith("成功", kColorBlue);
}

TEST_F(ReceivedMailTest, UniqueIdsAndFailures) {
  m_server.Deliver("alice", "Subject: one\n\n1\n");
  m_server.Deliver("alice", "Subject: two\n\n2\n");
  Connect();
  const std::string first = TakeText(RecvPopUidl(1));
  const std::string second = TakeText(RecvPopUidl(2));
  EXPECT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(TakeText(RecvPopUidl(1)), first);
  // No such message: the server refuses, and that is no failure.
  EXPECT_EQ(TakeText(RecvPopUidl(9)), "");
  EXPECT_EQ(g_popSucceeded, 1);
  EXPECT_EQ(TakeText(RecvPopMailText(9)), "");
  EXPECT_EQ(TakeText(RecvPopMailFiles(9)), "");
  EXPECT_EQ(TakeText(RecvPopSubjectText(9)), "");
  EXPECT_EQ(m_status.Messages(), (Lines{LoginLine(), "メール取得失敗 No.9", "メール取得失敗 No.9",
                                        "サブジェクト取得失敗 No.9"}));
  EXPECT_EQ(g_popSucceeded, 0);
  ExpectClosedWith("失敗", kColorRed);
}

}  // namespace
