// Hostile or broken arguments through the exports: line breaks in hosts
// and addresses, files that are no regular readable files (a folder, a
// FIFO with no writer, a device without end, a file that cannot be read,
// one that vanishes while the mail is made), and Shift_JIS that is invalid
// at every position. Each call fails with a clear status line, quickly,
// and nothing reaches the server that should not.
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <fstream>

#include "FaultSupport.h"
#include "api/ConnectionState.h"
#include "common/Cp932.h"

namespace {

using fault::CStopwatch;
using fault::Lines;

bool Contains(const Lines& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// An SMTP server that accepts everything and records what it was told.
void AcceptingSmtpScript(CScriptedServer& server) {
  server.Send("220 ready\r\n").ExpectLine().Send("250 OK\r\n");
  for (int i = 0; i < 40; ++i) {
    // Any number of transactions; QUIT ends the reading.
    server.ExpectLine().Send("250 OK\r\n");
  }
  server.Hang();
}

class BadInputTest : public fault::CJobTest {
 protected:
  BadInputTest() {
    m_strFile = m_scratch.File("note.txt");
    std::ofstream(m_strFile, std::ios::binary) << "hello";
  }
  CTempDir m_scratch;
  std::string m_strFile;
};

// --- Hosts with line breaks never reach a server.

TEST_F(BadInputTest, HostsWithLineBreaksAreNotContacted) {
  CScriptedServer server;
  server.Send("+OK\r\n").Hang();
  server.Start();
  for (const std::string& tail : {std::string("\r\nuser x"), std::string("\n"), std::string("\rquit")}) {
    const std::string host = server.Address() + tail;
    SCOPED_TRACE(host);
    CStopwatch watch;
    m_status.Clear();
    EXPECT_EQ(ConnectPopServer(0, host.c_str(), "alice", "secret"), 0);
    EXPECT_EQ(m_status.Messages().back(), "失敗");
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_EQ(ConnectSmtpServer(0, host.c_str()), 0);
    EXPECT_EQ(DisConnectSmtpServer(), 1);
    m_status.Clear();
    EXPECT_EQ(SendSMTPMailFile(0, host.c_str(), "a@example.com", "b@example.com", "", "", "", "s", m_strFile.c_str()),
              0);
    EXPECT_EQ(m_status.Messages().back(), "SMTP ログイン失敗");
    m_status.Clear();
    EXPECT_EQ(SendSMTPMailFile(0, "127.0.0.1:1", "a@example.com", "b@example.com", host.c_str(), "alice", "secret",
                               "s", m_strFile.c_str()),
              0);
    EXPECT_EQ(m_status.Messages().back(), "POP ログイン失敗");
    EXPECT_LT(watch.Seconds(), 3.0);
  }
  EXPECT_EQ(server.Connections(), 0);
  ExpectNextReceivingJobWorks();
}

// --- SendSMTPMailFile refuses before it connects.

struct RefusedFileCase {
  const char* name;
  std::string sender;
  std::string recipient;
  std::string path;  // "$/" stands for the scratch folder
  const char* line;  // the last status line; "$" stands for the path
};

class BadInputSendFileTest : public BadInputTest, public ::testing::WithParamInterface<RefusedFileCase> {
 protected:
  std::string Resolve(std::string text) const {
    if (const size_t at = text.find("$/"); at != std::string::npos) text.replace(at, 1, m_scratch.Path());
    return text;
  }
};

TEST_P(BadInputSendFileTest, NothingIsSentAndALineSaysWhy) {
  const RefusedFileCase& c = GetParam();
  const std::string path = Resolve(c.path);
  if (path.find("/fifo") != std::string::npos) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  }
  if (path.find("/folder") != std::string::npos) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  if (path.find("/line") != std::string::npos) std::ofstream(path, std::ios::binary) << "x";
  std::string line = c.line;
  if (const size_t at = line.find('$'); at != std::string::npos) line.replace(at, 1, path);

  CScriptedServer server;
  AcceptingSmtpScript(server);
  server.Start();
  CStopwatch watch;
  EXPECT_EQ(SendSMTPMailFile(0, server.Address().c_str(), c.sender.c_str(), c.recipient.c_str(), "", "", "", "s",
                             path.c_str()),
            0);
  EXPECT_LT(watch.Seconds(), 5.0);
  ASSERT_FALSE(m_status.Messages().empty());
  EXPECT_EQ(m_status.Messages().back(), line);
  EXPECT_EQ(LastTitle(), "失敗");
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(fault::OutsideMailFolders(Base()), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, BadInputSendFileTest,
    ::testing::Values(
        RefusedFileCase{"RecipientWithLineBreak", "a@example.com", "b@example.com\r\nRCPT TO:<v@example.com>",
                        "$/note.txt", "アドレス[b@example.com  RCPT TO:<v@example.com>]に使えない文字があります。"},
        RefusedFileCase{"SenderWithAngleBracket", "a@example.com>", "b@example.com", "$/note.txt",
                        "アドレス[a@example.com>]に使えない文字があります。"},
        RefusedFileCase{"FileNameWithLineBreak", "a@example.com", "b@example.com", "$/line\r\nX-Evil: 1",
                        "添付ファイル名[line  X-Evil: 1]に使えない文字があります。"},
        RefusedFileCase{"Folder", "a@example.com", "b@example.com", "$/folder", "[$]を読めません。"},
        RefusedFileCase{"FifoWithoutWriter", "a@example.com", "b@example.com", "$/fifo", "[$]を読めません。"},
        RefusedFileCase{"DeviceWithoutEnd", "a@example.com", "b@example.com", "/dev/zero", "[$]を読めません。"},
        // Exists and is a regular file, but reading it fails (even as root).
        RefusedFileCase{"UnreadableFile", "a@example.com", "b@example.com", "/proc/self/mem", "[$]を読めません。"},
        RefusedFileCase{"MissingFile", "a@example.com", "b@example.com", "$/missing", "$ ファイルがありません。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BadInputTest, AttachmentsThatAreNoReadableFilesAreNotSent) {
  const std::string fifo = m_scratch.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  CScriptedServer server;
  AcceptingSmtpScript(server);
  server.Start();
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/proc/self/mem"), m_scratch.Path()}) {
    SCOPED_TRACE(path);
    CStopwatch watch;
    EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "body", path.c_str()), 0);
    EXPECT_LT(watch.Seconds(), 5.0);
    EXPECT_EQ(m_status.Messages().back(), "[" + path + "]を読めません。");
  }
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  // Mails that were not sent fail the job.
  EXPECT_EQ(LastTitle(), "失敗");
  EXPECT_FALSE(Contains(server.Lines(), "MAIL FROM"));
}

// The file is there when the call checks it and gone when the mail is
// made (the server removes it while it answers MAIL FROM).
TEST_F(BadInputTest, AttachmentThatVanishesIsNotSentWithoutIt) {
  CScriptedServer server;
  server.Send("220 ready\r\n").ExpectLine().Send("250 OK\r\n").ExpectLine().Sleep(500).Send("250 OK\r\n");
  server.ExpectLine().Send("250 OK\r\n").ExpectLine().Send("354 go\r\n").ReadUntilLine(".").Send("250 OK\r\n");
  server.ExpectLine().Send("221 bye\r\n").Close();
  server.Start();
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  std::thread remover([&] {
    for (int i = 0; i < 200 && !Contains(server.Lines(), "MAIL FROM"); ++i) usleep(10000);
    unlink(m_strFile.c_str());
  });
  const int32_t result = SendSmtpMail("a@example.com", "b@example.com", "s", "body", m_strFile.c_str());
  remover.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Contains(server.Lines(), "DATA")) << "a mail without its file must not go out";
  EXPECT_EQ(DisConnectSmtpServer(), 1);
}

// --- Shift_JIS that is invalid at each position of a text.

TEST_F(BadInputTest, InvalidShiftJisAtEveryPositionIsRefused) {
  const std::string valid = "件名テスト abc";  // double-byte characters, then ASCII
  std::vector<size_t> boundaries;
  for (size_t i = 0; i < valid.size(); i += Common::Cp932CharLength(valid, i)) boundaries.push_back(i);
  boundaries.push_back(valid.size());

  CScriptedServer server;
  AcceptingSmtpScript(server);
  server.Start();
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  int cases = 0;
  for (size_t at : boundaries) {
    // A lead byte followed by a byte that is no trail byte, or by nothing.
    for (const std::string& broken : {std::string("\x81 ", 2), std::string("\xE0\x7F", 2), std::string("\x9F")}) {
      std::string text = valid.substr(0, at) + broken;
      if (broken.size() == 2) text += valid.substr(at);
      SCOPED_TRACE("position " + std::to_string(at));
      EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", text.c_str(), "body", ""), 0);
      EXPECT_EQ(m_status.Messages().back(), "件名に変換できない文字があるため送信しません。");
      EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", text.c_str(), ""), 0);
      EXPECT_EQ(m_status.Messages().back(), "本文に変換できない文字があるため送信しません。");
      ++cases;
    }
  }
  EXPECT_EQ(cases, 3 * static_cast<int>(boundaries.size()));
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  EXPECT_FALSE(Contains(server.Lines(), "MAIL FROM"));
}

}  // namespace
