// RecvPopMail and RecvPopMailFile against a real Dovecot, through the static
// archive, with an instant-sleep clock so the closing pause costs nothing.
#include <gtest/gtest.h>
#include <glib.h>

#include <dirent.h>
#include <sys/stat.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "api/ConnectionState.h"
#include "api/JapaneseText.h"
#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "platform/FileSystem.h"
#include "pop3/PopClient.h"
#include "support/DovecotServer.h"
#include "support/InstantSleepClock.h"
#include "support/ReceivingJobTest.h"
#include "support/RecordingBackend.h"
#include "support/StatusCapture.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"

namespace {

using Lines = std::vector<std::string>;

std::string Base64Lines(std::string_view bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string encoded(text);
  g_free(text);
  std::string lines;
  for (size_t pos = 0; pos < encoded.size(); pos += 76) lines += encoded.substr(pos, 76) + "\n";
  return lines;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Every regular file below 'root', as paths relative to it.
void ListFiles(const std::string& root, const std::string& relative, std::set<std::string>& files) {
  DIR* dir = ::opendir((root + "/" + relative).c_str());
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat info {};
    if (::lstat((root + "/" + path).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      ListFiles(root, path, files);
    } else {
      files.insert(path);
    }
  }
  ::closedir(dir);
}

// "Subject: ..." and a body holding 'file' as a single base64 part named
// 'name', the shape SendSMTPMailFile sends.
std::string FileMessage(const std::string& subject, const std::string& name, const std::string& file) {
  return "From: a@example.com\nSubject: " + subject +
         "\nMIME-Version: 1.0\nContent-Type: application/octet-stream;\n\tname=\"" + name +
         "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(file);
}

class RetrievalFunctionsTest : public CReceivingJobTest {
 protected:
  void Connect() { ASSERT_EQ(ConnectPopServer(0, m_server.Address().c_str(), "alice", "secret"), 1); }
  std::string MailFile(const std::string& name) const { return m_home.Path() + "/MAIL/" + name; }
  std::string TempFile(const std::string& name) const { return m_home.Path() + "/MAIL_TEMP/" + name; }
  // The files stored under the base folder (the day's log aside).
  std::set<std::string> StoredFiles() const {
    std::set<std::string> files;
    ListFiles(m_home.Path(), "", files);
    std::erase_if(files, [](const std::string& path) { return path.rfind("MAILLOG/", 0) == 0; });
    return files;
  }
  void ExpectClose(const char* text, uint32_t colour) { ExpectClosedWith(text, colour); }
};

// ---------------------------------------------------------------- RecvPopMail

TEST_F(RetrievalFunctionsTest, TextContentComesBackAsShiftJis) {
  // 日本語 / abc in ISO-2022-JP, ending in double-byte mode on its first line.
  m_server.Deliver("alice",
                   "Subject: jis\nContent-Type: text/plain; charset=ISO-2022-JP\nContent-Transfer-Encoding: 7bit\n\n"
                   "\x1b$BF|K\\8l\x1b(B\nabc\n");
  m_server.Deliver("alice", "Subject: b64\nContent-Transfer-Encoding: base64\n\n" + Base64Lines("hello\r\nworld"));
  m_server.Deliver("alice", "Subject: sjis\n\n\x93\xFA\x96\x7B 8-bit\n");
  m_server.Deliver("alice",
                   "Subject: multi\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n"
                   "This is a multipart message in MIME format\n\n--XX\nContent-Type: text/plain\n\npart\n"
                   "--XX\nContent-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n\n"
                   "AAEA\n--XX--\n");
  Connect();
  // The 7bit content keeps the end-of-message line.
  EXPECT_EQ(TakeText(RecvPopMail(1)), "日本語\r\nabc\r\n.\r\n");
  // Base64 decoding stops at the end-of-message line.
  EXPECT_EQ(TakeText(RecvPopMail(2)), "hello\r\nworld");
  // Text without escape sequences passes unchanged.
  EXPECT_EQ(TakeText(RecvPopMail(3)), "日本 8-bit\r\n.\r\n");
  // A multipart message gives only what stands before its first boundary.
  EXPECT_EQ(TakeText(RecvPopMail(4)), "This is a multipart message in MIME format\r\n\r\n");
  EXPECT_EQ(m_status.Messages(), Lines{LoginLine()});  // success is silent
  EXPECT_EQ(g_popSucceeded, 1);
  ExpectClose("成功", kColorBlue);
}

TEST_F(RetrievalFunctionsTest, MessageThatCannotBeFetched) {
  m_server.Deliver("alice", "Subject: one\n\n1\n");
  Connect();
  EXPECT_EQ(TakeText(RecvPopMail(5)), "");
  EXPECT_EQ(TakeText(RecvPopMailFile(6)), "");
  EXPECT_EQ(m_status.Messages(), (Lines{LoginLine(), "メール取得失敗 No.5", "メール取得失敗 No.6"}));
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_TRUE(StoredFiles().empty());
  ExpectClose("失敗", kColorRed);
}

// ---------------------------------------------------------------- RecvPopMailFile

TEST_F(RetrievalFunctionsTest, FileMessageIsStoredWholeWithItsNulBytes) {
  std::string file("report\0data\0\0", 13);
  std::mt19937 random(5);
  for (int i = 0; i < 5000; ++i) file.push_back(static_cast<char>(random() & 0xFF));
  m_server.Deliver("alice", FileMessage("ABC", "report.dat", file));
  Connect();
  const std::string path = TakeText(RecvPopMailFile(1));
  EXPECT_EQ(path, TempFile("report.dat"));
  EXPECT_EQ(ReadFileOrEmpty(path), file);
  // The .eml is the whole reply: status line, message, end-of-message line.
  const std::string eml = ReadFileOrEmpty(MailFile("ABC.eml"));
  EXPECT_EQ(eml.rfind("+OK", 0), 0u);
  EXPECT_NE(eml.find("\r\nSubject: ABC\r\n"), std::string::npos);
  EXPECT_EQ(eml.substr(eml.size() - 5), "\r\n.\r\n");
  EXPECT_EQ(m_status.Messages(), (Lines{LoginLine(), "No.1 添付ファイル[" + path + "]"}));
  EXPECT_EQ(StoredFiles(), (std::set<std::string>{"MAIL/ABC.eml", "MAIL_TEMP/report.dat"}));
  ExpectClose("成功", kColorBlue);
}

TEST_F(RetrievalFunctionsTest, SameMessageFetchedTwiceRewritesBothFiles) {
  m_server.Deliver("alice", FileMessage("again", "f.bin", "short"));
  Connect();
  ASSERT_EQ(TakeText(RecvPopMailFile(1)), TempFile("f.bin"));
  const std::string eml = ReadFileOrEmpty(MailFile("again.eml"));
  ASSERT_TRUE(Platform::WriteWholeFile(TempFile("f.bin"), std::string(10000, 'x')));
  ASSERT_TRUE(Platform::WriteWholeFile(MailFile("again.eml"), std::string(10000, 'x')));
  ASSERT_EQ(TakeText(RecvPopMailFile(1)), TempFile("f.bin"));
  EXPECT_EQ(ReadFileOrEmpty(TempFile("f.bin")), "short");
  EXPECT_EQ(ReadFileOrEmpty(MailFile("again.eml")), eml);
  EXPECT_EQ(m_status.Messages().size(), 3u);
  ExpectClose("成功", kColorBlue);
}

TEST_F(RetrievalFunctionsTest, MultipartMessageCarriesNoAttachment) {
  m_server.Deliver("alice",
                   "Subject: parts\nContent-Type: multipart/mixed; boundary=\"XX\"\n\npre\n--XX\n"
                   "Content-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n\n"
                   "AAEA\n--XX--\n");
  Connect();
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
  EXPECT_EQ(m_status.Messages(), (Lines{LoginLine(), "添付ファイルがありませんでした No.1"}));
  EXPECT_EQ(StoredFiles(), std::set<std::string>{"MAIL/parts.eml"});  // the message file stays
  EXPECT_EQ(g_popSucceeded, 0);
  ExpectClose("失敗", kColorRed);
}

struct NameCase {
  const char* label;
  std::string subjectLine;    // the whole Subject line, or "" for none
  std::string attachmentName;
  std::string storedMessage;  // under MAIL
  std::string storedFile;     // under MAIL_TEMP, "" when the message counts as carrying none
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class RetrievalNamesTest : public RetrievalFunctionsTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RetrievalNamesTest, StoredNamesStayInsideTheirFolders) {
  const NameCase& c = GetParam();
  m_server.Deliver("alice", c.subjectLine + (c.subjectLine.empty() ? "" : "\n") +
                                "Content-Type: application/octet-stream; name=\"" + c.attachmentName +
                                "\"\nContent-Transfer-Encoding: base64\n\n" + Base64Lines("payload"));
  Connect();
  const std::string path = TakeText(RecvPopMailFile(1));
  std::set<std::string> expected{"MAIL/" + c.storedMessage};
  if (c.storedFile.empty()) {
    EXPECT_EQ(path, "");
    EXPECT_EQ(m_status.Messages().back(), "添付ファイルがありませんでした No.1");
  } else {
    EXPECT_EQ(path, TempFile(c.storedFile));
    EXPECT_EQ(ReadFileOrEmpty(path), "payload");
    expected.insert("MAIL_TEMP/" + c.storedFile);
  }
  EXPECT_EQ(StoredFiles(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RetrievalNamesTest,
    ::testing::Values(
        NameCase{"backslash path", "Subject: a\\b\\c", "x\\y\\file.txt", "c.eml", "file.txt"},
        NameCase{"slash and colon paths", "Subject: ../../up", "C:../../escape.bin", "up.eml", "escape.bin"},
        NameCase{"no subject field", "", "f", ".eml", "f"},
        NameCase{"empty subject", "Subject:", "f", ".eml", "f"},
        NameCase{"subject ending in a separator", "Subject: dir/", "f", ".eml", "f"},
        // A name given with nothing usable in it is stored as "attachment",
        // as RecvPopMailFiles stores it.
        NameCase{"dot names", "Subject: ..", "..", ".eml", "attachment"},
        NameCase{"single dot attachment", "Subject: s", "a/.", "s.eml", "attachment"},
        NameCase{"name ending in a separator", "Subject: s", "dir\\", "s.eml", "attachment"},
        NameCase{"no name", "Subject: s", "", "s.eml", ""},
        // 表 is 0x95 0x5C: its trail byte is not a backslash.
        NameCase{"Shift_JIS trail byte 0x5C", "Subject: 表示", "表.txt", "表示.eml", "表.txt"},
        // A lead byte pairs only with a trail byte: before "/" it stands
        // alone, and the "/" still separates.
        NameCase{"slash after a lone lead byte", "Subject: \x81/x", "\x81/y", "x.eml", "y"},
        NameCase{"unclosed encoded word", "Subject: =?ISO-2022-JP?Q?ab", "f", "ab.eml", "f"}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      std::string name = info.param.label;
      for (char& ch : name) {
        if (!g_ascii_isalnum(ch)) ch = '_';
      }
      return name;
    });

// Names from the header as the sender wrote them: converted to Shift_JIS
// before they are reduced, whatever form the field takes.
struct DecodedNameCase {
  const char* label;
  std::string header;         // the header lines before the empty line
  std::string storedMessage;  // under MAIL
  std::string storedFile;     // under MAIL_TEMP
};
void PrintTo(const DecodedNameCase& c, std::ostream* os) { *os << c.label; }

class RetrievalDecodedNamesTest : public RetrievalFunctionsTest,
                                  public ::testing::WithParamInterface<DecodedNameCase> {};

TEST_P(RetrievalDecodedNamesTest, NamesAreTheDecodedShiftJisText) {
  const DecodedNameCase& c = GetParam();
  m_server.Deliver("alice", c.header + "\nContent-Transfer-Encoding: base64\n\n" + Base64Lines("payload"));
  Connect();
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), TempFile(c.storedFile));
  EXPECT_EQ(StoredFiles(), (std::set<std::string>{"MAIL/" + c.storedMessage, "MAIL_TEMP/" + c.storedFile}));
}

const std::string kOctets = "Content-Type: application/octet-stream; name=f\n";

INSTANTIATE_TEST_SUITE_P(
    Names, RetrievalDecodedNamesTest,
    ::testing::Values(
        // In ISO-2022-JP "/" is half of 年: decoded first, nothing is cut,
        // and the two subjects no longer share a name.
        DecodedNameCase{"year report", "Subject: =?ISO-2022-JP?B?GyRCRy9FWUpzOXAbKEI=?=\n" + kOctets, "年度報告.eml", "f"},
        DecodedNameCase{"last year report", "Subject: =?ISO-2022-JP?B?GyRCOnJHL0VZSnM5cBsoQg==?=\n" + kOctets,
                        "昨年度報告.eml", "f"},
        DecodedNameCase{"folded lower-case subject",
                        "subject: =?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=\n =?ISO-2022-JP?B?GyRCO3FOQRsoQg==?=\n" + kOctets,
                        "会議資料.eml", "f"},
        DecodedNameCase{"UTF-8 subject", "Subject: =?UTF-8?B?6KuL5rGC5pu4?=\n" + kOctets, "請求書.eml", "f"},
        DecodedNameCase{"raw ISO-2022-JP subject", "Subject: \x1b$B2q5D\x1b(B\n" + kOctets, "会議.eml", "f"},
        // JIS X 0213 designations read as JIS X 0208: nothing after them is lost.
        DecodedNameCase{"JIS X 0213 subject", "Subject: \x1b$(Q2q5D\x1b(Bok\n" + kOctets, "会議ok.eml", "f"},
        DecodedNameCase{"RFC 2231 name alone",
                        "Subject: s\nContent-Type: application/octet-stream;\n name*=UTF-8''%E8%AB%8B%E6%B1%82%E6%9B%B8.txt",
                        "s.eml", "請求書.txt"},
        DecodedNameCase{"RFC 2231 sections",
                        "Subject: s\nContent-Type: application/octet-stream;\n name*0*=UTF-8''%E8%AB%8B;\n"
                        " name*1*=%E6%B1%82%E6%9B%B8;\n name*2=.txt",
                        "s.eml", "請求書.txt"},
        DecodedNameCase{"encoded word name",
                        "Subject: s\nContent-Type: application/octet-stream;\n name=\"=?ISO-2022-JP?B?GyRCRTpJVRsoQi50eHQ=?=\"",
                        "s.eml", "添付.txt"},
        // The raw Shift_JIS form (SendSMTPMailFile's) stays as it is.
        DecodedNameCase{"raw Shift_JIS name", "Subject: 件名\nContent-Type: application/octet-stream; name=\"表.txt\"",
                        "件名.eml", "表.txt"}),
    [](const ::testing::TestParamInfo<DecodedNameCase>& info) {
      std::string name = info.param.label;
      for (char& ch : name) {
        if (!g_ascii_isalnum(ch)) ch = '_';
      }
      return name;
    });

TEST_F(RetrievalFunctionsTest, FlowedTextIsRejoined) {
  // A line too long for the wire, as the sender cut it (delsp=yes), and a
  // stuffed line.
  m_server.Deliver("alice",
                   "Subject: s\nContent-Type: text/plain; charset=iso-2022-jp; format=flowed; delsp=yes\n\n"
                   "\x1b$B2q\x1b(B \n\x1b$B5D\x1b(Babc \ndef\n >quoted\nlast \n");
  Connect();
  // The content keeps its end-of-data line, which no soft break joins.
  EXPECT_EQ(TakeText(RecvPopMail(1)), "会議abcdef\r\n>quoted\r\nlast\r\n.\r\n");
}

TEST_F(RetrievalFunctionsTest, MissingBaseFolderIsCreated) {
  const std::string home = m_home.File("new/home");
  ASSERT_EQ(setenv("TARVEX_HOME", home.c_str(), 1), 0);
  m_server.Deliver("alice", FileMessage("s", "f.bin", "data"));
  Connect();
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), home + "/MAIL_TEMP/f.bin");
  EXPECT_TRUE(Platform::FileExists(home + "/MAIL/s.eml"));
  ASSERT_EQ(setenv("TARVEX_HOME", m_home.Path().c_str(), 1), 0);
}

TEST_F(RetrievalFunctionsTest, WriteFailuresFailTheCall) {
  m_server.Deliver("alice", FileMessage("blocked", "f.bin", "data"));
  m_server.Deliver("alice", FileMessage(std::string(300, 'L'), "f.bin", "data"));
  m_server.Deliver("alice", FileMessage("ok", std::string(300, 'N'), "data"));
  // A file where the attachment folder should be: nothing can be stored in it.
  ASSERT_TRUE(Platform::WriteWholeFile(m_home.File("MAIL_TEMP"), "not a folder"));
  Connect();
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
  EXPECT_EQ(m_status.Messages().back(), "ファイル保存失敗[" + TempFile("f.bin") + "]");
  EXPECT_TRUE(Platform::FileExists(MailFile("blocked.eml")));
  EXPECT_EQ(g_popSucceeded, 0);
  // Names too long for a file name are shortened to fit: the message file
  // is stored, and the attachment still fails for want of its folder.
  EXPECT_EQ(TakeText(RecvPopMailFile(2)), "");
  EXPECT_TRUE(Platform::FileExists(MailFile(std::string(251, 'L') + ".eml")));
  EXPECT_EQ(m_status.Messages().back(), "ファイル保存失敗[" + TempFile("f.bin") + "]");
  EXPECT_EQ(TakeText(RecvPopMailFile(3)), "");
  EXPECT_EQ(m_status.Messages().back(), "ファイル保存失敗[" + TempFile(std::string(255, 'N')) + "]");
  // No success line was ever reported.
  for (const std::string& line : m_status.Messages()) EXPECT_EQ(line.find("添付ファイル["), std::string::npos) << line;
  ExpectClose("失敗", kColorRed);
}

TEST_F(RetrievalFunctionsTest, MessageWrittenByPythonsEmailPackage) {
  const SubprocessResult made =
      RunSubprocess({"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/tests/api/make_python_mail.py"});
  ASSERT_EQ(made.nExitCode, 0) << made.strStderr;
  std::vector<std::string> hex;
  for (size_t start = 0, end; (end = made.strStderr.find('\n', start)) != std::string::npos; start = end + 1) {
    hex.push_back(made.strStderr.substr(start, end - start));
  }
  ASSERT_EQ(hex.size(), 3u) << made.strStderr;
  const std::string subject = FromHex(hex[0]);  // ISO-2022-JP bytes, as the encoded word holds them
  const std::string name = FromHex(hex[1]);
  const std::string data = FromHex(hex[2]);
  m_server.Deliver("alice", made.strStdout);
  Connect();
  const std::string path = TakeText(RecvPopMailFile(1));
  // Names are Shift_JIS: the encoded words decoded and converted.
  std::string sjisName;
  Iso2022JpToSjis(name, sjisName);
  EXPECT_EQ(sjisName, "テスト.txt");
  EXPECT_EQ(path, TempFile(sjisName));
  EXPECT_EQ(ReadFileOrEmpty(path), data);
  // The subject's ISO-2022-JP bytes for 本 include 0x5C; converted first,
  // the name keeps the whole subject.
  ASSERT_NE(subject.find('\\'), std::string::npos);
  EXPECT_EQ(StoredFiles(), (std::set<std::string>{"MAIL/日本語の件名.eml", "MAIL_TEMP/" + sjisName}));
  ExpectClose("成功", kColorBlue);
}

TEST_F(RetrievalFunctionsTest, DamagedMessagesGiveClearResults) {
  m_server.Deliver("alice", "Subject: header only\n");
  m_server.Deliver("alice", "Subject: bad64\nContent-Type: text/plain; name=\"t.txt\"\nContent-Transfer-Encoding: base64\n\n"
                            "!!!not base64\n");
  m_server.Deliver("alice", "X-Long: " + std::string(300000, 'h') + "\nSubject: long\n\nbody\n");
  Connect();
  EXPECT_EQ(TakeText(RecvPopMail(1)), "");
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
  EXPECT_TRUE(Platform::FileExists(MailFile("header only.eml")));
  // Nothing decodes: an empty attachment file.
  EXPECT_EQ(TakeText(RecvPopMailFile(2)), TempFile("t.txt"));
  EXPECT_EQ(ReadFileOrEmpty(TempFile("t.txt")), "");
  EXPECT_TRUE(Platform::FileExists(TempFile("t.txt")));
  EXPECT_EQ(TakeText(RecvPopMail(3)), "body\r\n.\r\n");
  ExpectClose("失敗", kColorRed);
}

TEST_F(RetrievalFunctionsTest, WithoutLoginFailQuietly) {
  g_popSucceeded = 1;
  EXPECT_EQ(TakeText(RecvPopMail(1)), "");
  EXPECT_EQ(g_popSucceeded, 0);
  g_popSucceeded = 1;
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), "");
  EXPECT_EQ(g_popSucceeded, 0);
  EXPECT_TRUE(m_status.Messages().empty());
}

// One reading of the subject for every export: RecvPopSubject skips one
// blank after the colon only when there is one; decoded texts and stored
// names leave the blanks in front out, in both store functions alike.
struct SubjectCase {
  const char* label;
  std::string subjectLine;
  std::string raw;      // RecvPopSubject
  std::string decoded;  // RecvPopSubjectText
  std::string stored;   // under MAIL, from RecvPopMailFile and RecvPopMailFiles
};
void PrintTo(const SubjectCase& c, std::ostream* os) { *os << c.label; }

class RetrievalSubjectTest : public RetrievalFunctionsTest, public ::testing::WithParamInterface<SubjectCase> {};

TEST_P(RetrievalSubjectTest, EveryExportReadsTheSubjectAlike) {
  const SubjectCase& c = GetParam();
  m_server.Deliver("alice", c.subjectLine + "\nContent-Type: application/octet-stream; name=\"f.bin\"\n" +
                                "Content-Transfer-Encoding: base64\n\n" + Base64Lines("payload"));
  Connect();
  EXPECT_EQ(TakeText(RecvPopSubject(1)), c.raw);
  EXPECT_EQ(TakeText(RecvPopSubjectText(1)), c.decoded);
  // RecvPopMailFiles never overwrites: it goes first, then RecvPopMailFile
  // stores both files again under the same names.
  EXPECT_EQ(TakeText(RecvPopMailFiles(1)), MailFile(c.stored) + "\r\n" + TempFile("f.bin"));
  EXPECT_EQ(TakeText(RecvPopMailFile(1)), TempFile("f.bin"));
  EXPECT_EQ(StoredFiles(), (std::set<std::string>{"MAIL/" + c.stored, "MAIL_TEMP/f.bin"}));
  EXPECT_EQ(ReadFileOrEmpty(TempFile("f.bin")), "payload");
}

INSTANTIATE_TEST_SUITE_P(
    Subjects, RetrievalSubjectTest,
    ::testing::Values(SubjectCase{"OneBlank", "Subject: one", "one", "one", "one.eml"},
                      SubjectCase{"NoBlank", "Subject:NoBlank", "NoBlank", "NoBlank", "NoBlank.eml"},
                      SubjectCase{"ThreeBlanks", "Subject:   three blanks", "  three blanks", "three blanks",
                                  "three blanks.eml"},
                      SubjectCase{"Tab", "Subject:\tTab", "Tab", "Tab", "Tab.eml"},
                      // The folding's line break goes, its blank stays.
                      SubjectCase{"Folded", "Subject: first\n second", "first second", "first second",
                                  "first second.eml"}),
    [](const ::testing::TestParamInfo<SubjectCase>& info) { return std::string(info.param.label); });

}  // namespace
