// What RecvPopMailFile stores when the disk fills, when links stand at the
// final names, when names are long or hold control characters, and when
// the content was cut: through the exports, against scripted servers.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <set>

#include "FaultSupport.h"
#include "api/ConnectionState.h"
#include "codec/Base64.h"
#include "platform/FileSystem.h"
#include "support/SmallFileSystem.h"

namespace {

using fault::Lines;

// Wraps at 76 characters, each line closed by CRLF, the last one too. FileMailReply depends on
// that: it puts the closing "." straight after the body, and the dot must start a line to end the
// reply.
std::string Base64Lines(std::string_view bytes) {
  std::string lines;
  Codec::AppendBase64(lines, bytes, 76, true);
  return lines;
}

// The RETR reply for a single-part file mail whose base64 body is 'body'.
std::string FileMailReply(const std::string& subject, const std::string& name, const std::string& body) {
  // Subject and name go into the headers raw, with no quoting or encoding, so long names and
  // control characters reach the parser as given. An empty body is allowed: the blank line after
  // the headers is then followed directly by the dot.
  return "+OK\r\nSubject: " + subject + "\r\nContent-Type: application/octet-stream; name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + body + ".\r\n";
}

// Fills a buffer with repeatable bytes, so a test can rebuild the expected content. The i / 251
// term shifts the sequence over time, so it does not simply repeat every 256 bytes, and a
// different seed gives different content: with 'a' the first two bytes are 97 and 104.
std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
  return bytes;
}

// Logs in and answers "retr n" with replies[n - 1], then QUIT.
void ServeMessages(CScriptedServer& server, const std::vector<std::string>& replies) {
  // The whole dialogue is scripted for one connection, so a test must fetch the messages in order
  // from 1 and then disconnect. Replies count from 0 and messages from 1, hence i + 1.
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
  for (size_t i = 0; i < replies.size(); ++i) server.ExpectLine("retr " + std::to_string(i + 1)).Send(replies[i]);
  server.ExpectLine("quit").Send("+OK\r\n").Close();
}

// A set makes the comparison independent of the order in which the folder is read. Folders appear
// in it with a trailing slash, as in "MAIL/".
std::set<std::string> Entries(const std::string& folder) {
  Lines all;
  fault::ListFiles(folder, "", all);
  return {all.begin(), all.end()};
}

std::set<std::string> EntriesOutsideTheLog(const std::string& folder) {
  std::set<std::string> entries;
  for (const std::string& entry : Entries(folder)) {
    // rfind with position 0 matches only at the start, so this drops the log folder and its
    // contents but keeps an entry that has the text further in.
    if (entry.rfind("MAILLOG/", 0) != 0) entries.insert(entry);
  }
  return entries;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, where stat would report on its target. A missing path gives
  // false, so a false result alone does not prove that a file was stored; the content checks do
  // that.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class StoredFilesTest : public fault::CJobTest {
 protected:
  void Connect(const CScriptedServer& server) {
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  }
};

TEST_F(StoredFilesTest, FullDiskKeepsTheEarlierFiles) {
  // The size is chosen to the mails. The first takes 100 KiB plus about 137 KiB as base64 in its
  // message file. The second message file needs about 206 KiB, which leaves roughly 69 KiB, too
  // little for its 150 KiB attachment.
  CSmallFileSystem disk(512 * 1024);
  if (!disk.IsMounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  ::setenv("TARVEX_HOME", disk.Path().c_str(), 1);
  const std::string first = Pattern(100 * 1024, 'a');
  const std::vector<std::string> replies = {
      FileMailReply("report", "report.bin", Base64Lines(first)),
      // Its message file fits beside the first two files, its attachment
      // no longer does.
      FileMailReply("bigger", "report.bin", Base64Lines(Pattern(150 * 1024, 'b'))),
      FileMailReply("report", "report.bin", Base64Lines("small")),
      FileMailReply("report", "report.bin", Base64Lines("never")),
  };
  CScriptedServer server;
  // The full script is queued before Start, and Connect comes last because it needs the running
  // server's address.
  ServeMessages(server, replies);
  server.Start();
  Connect(server);
  const std::string eml = disk.File("MAIL/report.eml");
  const std::string bin = disk.File("MAIL_TEMP/report.bin");

  EXPECT_EQ(TakeText(RecvPopMailFile(1)), bin);
  const std::string firstEml = ReadFileOrEmpty(eml);
  ASSERT_FALSE(firstEml.empty());

  EXPECT_EQ(TakeText(RecvPopMailFile(2)), "");
  // The last status line names the file that failed: here the attachment, after the full disk
  // below the message file.
  EXPECT_EQ(m_status.Messages().back(), "ファイル保存失敗[" + bin + "]");
  EXPECT_EQ(g_popSucceeded, 0);
  // Compared inside EXPECT_TRUE so that a failure does not print two blocks of 100 KiB. The second
  // mail used the same attachment name, so this file was the one at risk.
  EXPECT_TRUE(ReadFileOrEmpty(bin) == first) << "the earlier attachment was damaged";
  EXPECT_TRUE(Platform::FileExists(disk.File("MAIL/bigger.eml")));
  ::unlink(disk.File("MAIL/bigger.eml").c_str());

  // With room again, both files are replaced.
  EXPECT_EQ(TakeText(RecvPopMailFile(3)), bin);
  EXPECT_EQ(ReadFileOrEmpty(bin), "small");
  const std::string thirdEml = ReadFileOrEmpty(eml);
  // "c21hbGw=" is "small" in base64: the message file keeps the body undecoded, and finding it
  // shows that the first mail's file was replaced.
  EXPECT_NE(thirdEml.find("c21hbGw="), std::string::npos);

  // A full disk: the message file cannot be written; the earlier one stays.
  disk.FillUp("filler");
  EXPECT_EQ(TakeText(RecvPopMailFile(4)), "");
  EXPECT_EQ(m_status.Messages().back(), "ファイル保存失敗[" + eml + "]");
  EXPECT_EQ(ReadFileOrEmpty(eml), thirdEml);
  EXPECT_EQ(ReadFileOrEmpty(bin), "small");
  // No temporary file is left behind.
  EXPECT_EQ(EntriesOutsideTheLog(disk.Path()),
            (std::set<std::string>{"MAIL/", "MAIL/report.eml", "MAIL_TEMP/", "MAIL_TEMP/report.bin", "filler"}));
  EXPECT_EQ(DisConnectPopServer(), 1);
  ::setenv("TARVEX_HOME", Base().c_str(), 1);
}

TEST_F(StoredFilesTest, LinksAtTheFinalNamesAreReplacedNeverFollowed) {
  CTempDir outside;
  ASSERT_TRUE(Platform::WriteWholeFile(outside.File("victim"), "precious"));
  ASSERT_TRUE(Platform::WriteWholeFile(outside.File("victim-log"), "log elsewhere\r\n"));
  // The folders must exist before the mail arrives, since the links have to be in place inside
  // them first.
  for (const char* folder : {"MAIL", "MAIL_TEMP", "MAILLOG"}) ASSERT_EQ(::mkdir((Base() + "/" + folder).c_str(), 0755), 0);
  ASSERT_EQ(::symlink(outside.File("victim").c_str(), (Base() + "/MAIL_TEMP/invoice.pdf").c_str()), 0);
  // This link dangles. Opening it for writing would create "created" in the outside folder, which
  // the listing of that folder below would reveal.
  ASSERT_EQ(::symlink(outside.File("created").c_str(), (Base() + "/MAIL/invoice.eml").c_str()), 0);
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  char logName[16];
  // The log file is named after the local day of the month in two digits, "05.txt" on the fifth,
  // so the link has to be built from today's date.
  std::snprintf(logName, sizeof logName, "%02d.txt", local.tm_mday);
  const std::string logPath = Base() + "/MAILLOG/" + logName;
  ASSERT_EQ(::symlink(outside.File("victim-log").c_str(), logPath.c_str()), 0);

  CScriptedServer server;
  ServeMessages(server, {FileMailReply("invoice", "invoice.pdf", Base64Lines("%PDF from the mail"))});
  server.Start();
  Connect(server);
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), Base() + "/MAIL_TEMP/invoice.pdf");
  EXPECT_EQ(DisConnectPopServer(), 1);

  EXPECT_EQ(ReadFileOrEmpty(outside.File("victim")), "precious");
  EXPECT_EQ(ReadFileOrEmpty(outside.File("victim-log")), "log elsewhere\r\n");
  // Beyond the unchanged contents, nothing new may appear outside, neither "created" nor a
  // temporary file.
  EXPECT_EQ(Entries(outside.Path()), (std::set<std::string>{"victim", "victim-log"}));
  EXPECT_FALSE(IsLink(Base() + "/MAIL_TEMP/invoice.pdf"));
  EXPECT_FALSE(IsLink(Base() + "/MAIL/invoice.eml"));
  EXPECT_EQ(ReadFileOrEmpty(Base() + "/MAIL_TEMP/invoice.pdf"), "%PDF from the mail");
  EXPECT_NE(ReadFileOrEmpty(Base() + "/MAIL/invoice.eml").find("Subject: invoice"), std::string::npos);
  // The log refuses the link: its records are lost, never written outside.
  EXPECT_TRUE(IsLink(logPath));
}

// A folder of the base folder replaced by a link (to a folder elsewhere)
// between jobs is never written through: the job fails with the line of
// the file it could not store, or says once that its log is lost. The base
// folder itself may be a link: it is followed as given.
struct LinkedFolderCase {
  const char* folder;
  bool bFiles;           // RecvPopMailFiles, else RecvPopMailFile
  const char* lostFile;  // the file whose line ends the call, under the base folder
  const char* result;    // what the call returns, under the base folder ("": nothing)
};

void PrintTo(const LinkedFolderCase& c, std::ostream* os) { *os << c.folder << (c.bFiles ? " files" : " file"); }

class LinkedFolderTest : public StoredFilesTest, public ::testing::WithParamInterface<LinkedFolderCase> {};

TEST_P(LinkedFolderTest, IsNotWrittenThrough) {
  const LinkedFolderCase& c = GetParam();
  CTempDir outside;
  CTempDir realBase;
  const std::string base = Base() + "/base-link";
  ASSERT_EQ(::symlink(realBase.Path().c_str(), base.c_str()), 0);
  ::setenv("TARVEX_HOME", base.c_str(), 1);
  ASSERT_EQ(::symlink(outside.Path().c_str(), (base + "/" + c.folder).c_str()), 0);

  CScriptedServer server;
  ServeMessages(server, {FileMailReply("invoice", "invoice.pdf", Base64Lines("%PDF from the mail"))});
  server.Start();
  Connect(server);
  const std::string result = TakeText(c.bFiles ? RecvPopMailFiles(1) : RecvPopMailFile(1));
  const bool bLog = std::string(c.folder) == "MAILLOG";
  EXPECT_EQ(result, *c.result ? base + "/" + c.result : "");
  EXPECT_EQ(g_popSucceeded, bLog ? 1 : 0);
  if (bLog) {
    EXPECT_EQ(m_status.Messages()[1].rfind("ログ書き込み失敗[" + base + "/MAILLOG/", 0), 0u) << m_status.Messages()[1];
  } else {
    EXPECT_EQ(m_status.Messages().back(), "ファイル保存失敗[" + base + "/" + c.lostFile + "]");
  }
  EXPECT_EQ(DisConnectPopServer(), 1);
  ::setenv("TARVEX_HOME", Base().c_str(), 1);
  EXPECT_TRUE(Entries(outside.Path()).empty()) << *Entries(outside.Path()).begin();
  // The other folders were made in the real base folder and used.
  EXPECT_TRUE(IsLink(base + "/" + c.folder));
  if (std::string(c.folder) != "MAIL") {
    EXPECT_EQ(Entries(realBase.Path() + "/MAIL").size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, LinkedFolderTest,
                         ::testing::Values(LinkedFolderCase{"MAIL", false, "MAIL/invoice.eml", ""},
                                           LinkedFolderCase{"MAIL", true, "MAIL/invoice.eml", ""},
                                           LinkedFolderCase{"MAIL_TEMP", false, "MAIL_TEMP/invoice.pdf", ""},
                                           // The other files of the mail are stored.
                                           LinkedFolderCase{"MAIL_TEMP", true, "MAIL_TEMP/invoice.pdf",
                                                            "MAIL/invoice.eml"},
                                           LinkedFolderCase{"MAILLOG", false, "", "MAIL_TEMP/invoice.pdf"}),
                         [](const auto& info) {
                           return std::string(info.param.folder) + (info.param.bFiles ? "_Files" : "_File");
                         });

struct NameCase {
  const char* label;
  std::string subject;
  std::string name;
  std::string storedMessage;  // in MAIL
  std::string storedFile;     // in MAIL_TEMP; empty: none
};

// GoogleTest finds this by argument type and prints the label instead of the raw bytes of the
// struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class StoredNamesTest : public StoredFilesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(StoredNamesTest, NamesAreMadeSafeAndShort) {
  const NameCase& c = GetParam();
  CScriptedServer server;
  ServeMessages(server, {FileMailReply(c.subject, c.name, Base64Lines("payload"))});
  server.Start();
  Connect(server);
  const std::string path = TakeText(RecvPopMailFile(1));
  // The message file and both folders are expected in every case, even when the attachment name
  // leaves nothing usable and no file is stored.
  std::set<std::string> expected{"MAIL/", "MAIL/" + c.storedMessage, "MAIL_TEMP/"};
  if (c.storedFile.empty()) {
    EXPECT_EQ(path, "");
  } else {
    EXPECT_EQ(path, Base() + "/MAIL_TEMP/" + c.storedFile);
    EXPECT_EQ(ReadFileOrEmpty(path), "payload");
    expected.insert("MAIL_TEMP/" + c.storedFile);
  }
  EXPECT_EQ(EntriesOutsideTheLog(Base()), expected);
  // Every status line is one record of the log.
  for (const std::string& line : m_status.Messages()) EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos);
  EXPECT_EQ(DisConnectPopServer(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StoredNamesTest,
    ::testing::Values(
        NameCase{"LongSubject", std::string(300, 'S'), "f.bin", std::string(251, 'S') + ".eml", "f.bin"},
        NameCase{"LongAttachmentName", "s", std::string(5000, 'N') + ".pdf", "s.eml", std::string(251, 'N') + ".pdf"},
        NameCase{"LongDoubleByteName", "s", [] {
                   std::string name;
                   for (int i = 0; i < 300; ++i) name += "名";
                   return name + ".txt";
                 }(),
                 "s.eml",
                 [] {
                   std::string name;
                   for (int i = 0; i < 125; ++i) name += "名";
                   return name + ".txt";
                 }()},
        NameCase{"ControlCharacters", "a\x1b]0;owned\a", "x\x1b[2J\x7f.txt", "a_]0;owned_.eml", "x_[2J_.txt"},
        // The header reader drops blanks after the colon itself.
        NameCase{"LeadingBlanks", "   padded", "  .hidden", "padded.eml", "__.hidden"},
        NameCase{"NothingLeft", "dir/", "a/..", ".eml", "attachment"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// Only a line after CR LF was dot-stuffed by the server: a dot after a
// bare LF stays, in the text and in both stored forms.
TEST_F(StoredFilesTest, DotsAfterBareLineFeedsStay) {
  const std::string reply = "+OK\r\nSubject: dots\r\n\r\nbare\n..kept\r\n..one\r\n.\r\n";
  const std::string eml = "+OK\r\nSubject: dots\r\n\r\nbare\n..kept\r\n.one\r\n.\r\n";
  CScriptedServer server;
  ServeMessages(server, {reply, reply, reply});
  server.Start();
  Connect(server);
  EXPECT_EQ(TakeText(RecvPopMail(1)), "bare\n..kept\r\n.one\r\n.\r\n");
  EXPECT_EQ(TakeText(RecvPopMailFile(2)), "");  // it carries no file
  EXPECT_EQ(ReadFileOrEmpty(Base() + "/MAIL/dots.eml"), eml);
  EXPECT_EQ(TakeText(RecvPopMailFiles(3)), Base() + "/MAIL/dots (2).eml");
  // This form is the message itself, without the server's lines.
  EXPECT_EQ(ReadFileOrEmpty(Base() + "/MAIL/dots (2).eml"), "Subject: dots\r\n\r\nbare\n..kept\r\n.one\r\n");
  EXPECT_EQ(DisConnectPopServer(), 1);
}

// Without a usable subject RecvPopMailFiles names the mail "no-subject",
// its numbers before the extension; RecvPopMailFile keeps ".eml".
TEST_F(StoredFilesTest, MailsWithoutASubject) {
  const std::string noSubject = "+OK\r\nFrom: a@example.com\r\n\r\ntext\r\n.\r\n";
  const std::string slashes = "+OK\r\nSubject: ///\r\n\r\ntext\r\n.\r\n";
  CScriptedServer server;
  ServeMessages(server, {noSubject, slashes, noSubject});
  server.Start();
  Connect(server);
  EXPECT_EQ(TakeText(RecvPopMailFiles(1)), Base() + "/MAIL/no-subject.eml");
  EXPECT_EQ(TakeText(RecvPopMailFiles(2)), Base() + "/MAIL/no-subject (2).eml");
  EXPECT_EQ(TakeText(RecvPopMailFile(3)), "");
  EXPECT_EQ(EntriesOutsideTheLog(Base()), (std::set<std::string>{"MAIL/", "MAIL/.eml", "MAIL/no-subject.eml",
                                                                 "MAIL/no-subject (2).eml", "MAIL_TEMP/"}));
  EXPECT_EQ(DisConnectPopServer(), 1);
}

TEST_F(StoredFilesTest, CutBase64ContentIsNotStored) {
  const std::string data = Pattern(10240, 'd');
  const std::string whole = Base64Lines(data);
  // Cut inside a group of four, as a connection that broke would leave it.
  const std::string cut = whole.substr(0, 6800) + "\r\n";
  // Guards the premise of the test. Lines are 78 bytes with their CRLF, so 6800 bytes hold 87 full
  // lines, 174 bytes of line ends and 6626 base64 characters, two more than a multiple of four.
  ASSERT_NE((6800 - 6800 / 78 * 2) % 4, 0u);
  CScriptedServer server;
  ServeMessages(server, {FileMailReply("cut", "data.bin", cut), FileMailReply("whole", "data.bin", whole),
                         FileMailReply("empty", "empty.bin", "")});
  server.Start();
  ASSERT_TRUE(Platform::CreateFolder(Base() + "/MAIL_TEMP"));
  // An older file under the same name shows that the cut mail leaves it alone and that the whole
  // mail then replaces it.
  ASSERT_TRUE(Platform::WriteWholeFile(Base() + "/MAIL_TEMP/data.bin", "older"));
  Connect(server);

  EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
  EXPECT_EQ(m_status.Messages().back(), "添付ファイル不完全 No.1");
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_EQ(ReadFileOrEmpty(Base() + "/MAIL_TEMP/data.bin"), "older");
  // Only the decoded attachment is withheld; the message file is stored with the cut body as
  // received.
  EXPECT_NE(ReadFileOrEmpty(Base() + "/MAIL/cut.eml").find(cut.substr(0, 100)), std::string::npos);

  EXPECT_EQ(TakeText(RecvPopMailFile(2)), Base() + "/MAIL_TEMP/data.bin");
  EXPECT_TRUE(ReadFileOrEmpty(Base() + "/MAIL_TEMP/data.bin") == data);
  // An empty body is a complete, empty file.
  EXPECT_EQ(TakeText(RecvPopMailFile(3)), Base() + "/MAIL_TEMP/empty.bin");
  // ReadFileOrEmpty gives the same result for a missing file as for an empty one, so existence is
  // checked separately.
  EXPECT_TRUE(Platform::FileExists(Base() + "/MAIL_TEMP/empty.bin"));
  EXPECT_EQ(ReadFileOrEmpty(Base() + "/MAIL_TEMP/empty.bin"), "");
  EXPECT_EQ(DisConnectPopServer(), 1);
  // One incomplete mail is enough for the failure title at the end, although the two after it were
  // stored.
  EXPECT_EQ(LastTitle(), "失敗");
}

}  // namespace
