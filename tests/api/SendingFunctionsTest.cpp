// The sending exports against the test aiosmtpd (and scripted servers where
// a case needs a server that misbehaves or must stay untouched), through the
// static archive, with an instant-sleep clock so the closing pause costs
// nothing. What arrived is read back with Python's email package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "api/ConnectionState.h"
#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "dialup/DialUp.h"
#include "smtp/HelloName.h"
#include "smtp/SmtpSession.h"
#include "support/DovecotServer.h"
#include "support/InstantSleepClock.h"
#include "support/RecordingBackend.h"
#include "support/ScriptedServer.h"
#include "support/SmtpTestServer.h"
#include "support/StatusCapture.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"

namespace {

using Lines = std::vector<std::string>;

// Two lowercase digits per byte, high half first, so "a" (0x61) gives "61". The loop variable is
// unsigned char because a plain char may be negative from 0x80 on and would index outside the
// digit table.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Binary mode and an explicit length let NULs, CR LF pairs and 8-bit bytes reach the disk
// unchanged. An existing file of that name is replaced, and the folder must already exist.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What Python's email package read from a received message.
struct ParsedMail {
  std::string strHeaders;     // top-level header names joined by "|"
  std::string strSubjectHex;  // decoded subject, CP932, as hex
  std::string strType;
  std::string strPreamble;
  // Runs in step with contents: parts[i] describes the bytes in contents[i], so both must be
  // filled together.
  std::vector<std::vector<std::string>> parts;  // type, charset, encoding, file name
  std::vector<std::string> contents;            // decoded (text: CP932)
};

// Runs the inspection script on the stored message, turns its tab-separated lines into fields, and
// collects the decoded part bodies from files in the scratch folder. Lines with an unknown first
// field are ignored.
ParsedMail Parse(const SmtpReceivedMail& mail, const CTempDir& scratch) {
  const SubprocessResult run = RunSubprocess(
      {"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/tests/api/inspect_sent_mail.py", mail.strPath,
       scratch.Path()});
  // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and does
  // not compile in a function that returns one. Parsing goes on and the caller gets whatever was
  // printed.
  EXPECT_EQ(run.nExitCode, 0) << run.strStderr;
  ParsedMail parsed;
  std::istringstream lines(run.strStdout);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    while (fields.size() < 2) fields.push_back("");
    // Splitting "preamble" plus a tab yields one field, since getline reports no empty field after
    // the last separator. The padding above makes fields[1] valid for such lines, and an empty
    // value stays an empty string.
    if (fields[0] == "headers") parsed.strHeaders = fields[1];
    if (fields[0] == "subject") parsed.strSubjectHex = fields[1];
    if (fields[0] == "type") parsed.strType = fields[1];
    if (fields[0] == "preamble") parsed.strPreamble = fields[1];
    if (fields[0] == "part") {
      // A part line holds the tag, a number, type, charset, encoding and file name. A part without
      // a file name loses its last field in the split, and the resize puts it back as an empty
      // string before index 5 is read.
      fields.resize(6);
      parsed.parts.push_back({fields[2], fields[3], fields[4], fields[5]});
      // The number in the part line picks the file, so a decoded body may hold tabs or line ends
      // without disturbing the line format.
      parsed.contents.push_back(ReadFileOrEmpty(scratch.File("part" + fields[1] + ".bin")));
    }
  }
  return parsed;
}

// The raw value of a top-level header line ("" when missing).
std::string RawHeader(const std::string& message, const std::string& name) {
  // The leading CR LF ties the match to the start of a line, so asking for "To" cannot hit
  // "Reply-To". The message gets the same two bytes in front for the search, otherwise its very
  // first header would not be found.
  const std::string key = "\r\n" + name + ": ";
  const size_t at = ("\r\n" + message).find(key);
  if (at == std::string::npos) return "";
  // Takes back the two bytes added for the search. For the message "To: x" and the name "To", the
  // key is 6 long and matches at 0, so start is 4, the index of "x" in the unprefixed message.
  const size_t start = at + key.size() - 2;
  // Stops at the first line end, so a folded header yields just its first line. An empty value and
  // a missing header both come back as "", and a test that must tell them apart has to search the
  // raw message.
  return message.substr(start, message.find("\r\n", start) - start);
}

// The Message-ID and the Date (as ISO 8601) Python's email package reads
// with its modern policy, tab-separated; a field it cannot read fails.
std::string ModernIdAndDate(const SmtpReceivedMail& mail) {
  // The Python assert makes the interpreter exit with an error when the parser noted a defect in
  // either field, and a missing field fails too when its attributes are read. The exit code check
  // below turns both into a test failure.
  const SubprocessResult run = RunSubprocess(
      {"/usr/bin/python3", "-c",
       "import email, email.policy, sys\n"
       "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
       "i = m['Message-ID']; d = m['Date']\n"
       "assert not i.defects and not d.defects, (i.defects, d.defects)\n"
       "print(str(i) + '\\t' + d.datetime.isoformat())\n",
       mail.strPath});
  EXPECT_EQ(run.nExitCode, 0) << run.strStderr;
  std::string out = run.strStdout;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The SMTP session and the message window under test are process-wide globals, so this fixture
// puts them back after each test. The members supply temporary folders, a clock whose sleeps cost
// no time, and a capture of the status lines.
class SendingFunctionsTest : public testing::Test {
 protected:
  SendingFunctionsTest() : m_home(true) {
    // Has to be in place before a window is opened, since the title checks read what the recording
    // backend wrote down. The log is shared between tests, hence the clearing on the next line.
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    RecordingLog().Clear();
  }
  ~SendingFunctionsTest() override {
    // Runs even after a failed ASSERT has left the test body early, so the next test starts
    // without an open connection or window. The members are still alive here, because they are
    // destroyed after this body.
    g_smtpSession.Close();
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
  }

  // The title at the end and the pause it chose.
  void ExpectClosedWith(const char* text, uint32_t colour, uint64_t pauseMs, uint64_t sleptBefore) {
    // Guards the back() calls below, which must not run on an empty vector. A failure here leaves
    // this helper alone; the calling test carries on.
    ASSERT_FALSE(RecordingLog().titleTexts.empty());
    EXPECT_EQ(RecordingLog().titleTexts.back(), text);
    EXPECT_EQ(RecordingLog().titles.back().crBack, colour);
    // The clock keeps a running total, so the caller passes the reading from before the job. All
    // sleeping since then counts, and the 100 ms of room covers short waits besides the pause: for
    // 3000, anything from 3000 to 3100 passes.
    const uint64_t slept = m_clock.SleptMs() - sleptBefore;
    EXPECT_GE(slept, pauseMs);
    EXPECT_LE(slept, pauseMs + 100);
    EXPECT_FALSE(g_dlgMsg.IsWindowOpen());
  }
  // The closing pause happens inside DisConnectSmtpServer, so the clock is read first. The export
  // returns 1 for a failed job as well; success or failure shows in the title, its colour and the
  // length of the pause.
  void Disconnect(const char* text, uint32_t colour, uint64_t pauseMs) {
    const uint64_t before = m_clock.SleptMs();
    EXPECT_EQ(DisConnectSmtpServer(), 1);
    ExpectClosedWith(text, colour, pauseMs, before);
  }

  CTempDir m_home;
  CTempDir m_scratch;
  CInstantSleepClock m_clock;
  CStatusCapture m_status;
};

// --- SendSmtpMail ---

TEST_F(SendingFunctionsTest, TextMailIsOnePartInIso2022JpWithAnEncodedSubject) {
  CSmtpTestServer server;
  const std::string subject = "テスト件名です";
  const std::string body = "本文です。\r\n二行目、ここまで。";
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("from@example.com", "to@example.com", subject.c_str(), body.c_str(), ""), 1);
  Disconnect("成功", kColorBlue, 3000);
  // Compared after the disconnect, because the last line is written by the close and not by the
  // send.
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + server.Address() + "]...", "SMTP [" + subject + "]メール送信中...",
                                        "SMTP 送信完了", "終了..."}));

  const std::vector<SmtpReceivedMail> mails = server.Received();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].strMailFrom, "from@example.com");
  EXPECT_EQ(mails[0].rcptTos, Lines{"to@example.com"});
  const ParsedMail parsed = Parse(mails[0], m_scratch);
  // Pins the order of the headers as well as their presence. The long subject test relies on Date
  // following Subject.
  EXPECT_EQ(parsed.strHeaders,
            "From|To|Subject|Date|Importance|X-Mailer|X-MSMail-Priority|X-Priority|Message-ID|MIME-Version|"
            "Content-Type|Content-Transfer-Encoding");
  EXPECT_EQ(parsed.strSubjectHex, Hex(subject));
  EXPECT_EQ(parsed.strType, "text/plain");
  ASSERT_EQ(parsed.parts.size(), 1u);
  EXPECT_EQ(parsed.parts[0], (Lines{"text/plain", "iso-2022-jp", "7bit", ""}));
  // The line end before the end marker belongs to the text.
  EXPECT_EQ(parsed.contents[0], body + "\r\n");

  // A short subject is one encoded word, and the text on the wire is 7-bit.
  const std::string raw = mails[0].strMessage;
  const std::string messageId = RawHeader(raw, "Message-ID");
  EXPECT_TRUE(messageId.size() > 20 && messageId.front() == '<' && messageId.ends_with("@example.com>")) << messageId;
  // RFC 5322: the hour has two digits.
  const std::string date = RawHeader(raw, "Date");
  // The nested finds locate the fourth space. In a value shaped "Ddd, DD Mmm YYYY HH:MM:SS" it
  // sits at index 16 and the first colon at 19, which is 16 + 3; a one-digit hour would put the
  // colon at 18.
  EXPECT_EQ(date.find(':'), date.find(' ', date.find(' ', date.find(' ', date.find(' ') + 1) + 1) + 1) + 3) << date;
  const std::string value = RawHeader(raw, "Subject");
  // rfind with position 0 can match nowhere but at the start, so a result of 0 means "starts
  // with".
  EXPECT_EQ(value.rfind("=?ISO-2022-JP?B?", 0), 0u) << value;
  EXPECT_EQ(value.find(' '), std::string::npos) << value;
  EXPECT_EQ(value.substr(value.size() - 2), "?=");
  EXPECT_EQ(RawHeader(raw, "From"), "<from@example.com>");
  EXPECT_EQ(RawHeader(raw, "To"), "<to@example.com>");
  EXPECT_EQ(RawHeader(raw, "X-Mailer"), "Tarvex");
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
  // the comparison. ASSERT stops at the first bad byte instead of reporting each one.
  for (unsigned char c : raw) ASSERT_LT(c, 0x80);
}

TEST_F(SendingFunctionsTest, AsciiSubjectIsStillEncodedAndAnEmptyOneStaysEmpty) {
  CSmtpTestServer server;
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "abc", "x", ""), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "", "x", nullptr), 1);
  // Null for the subject, the body and the attachment must act like empty strings. The three mails
  // share one connection, so this also shows that a session carries several in a row.
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", nullptr, nullptr, nullptr), 1);
  Disconnect("成功", kColorBlue, 3000);

  const std::vector<SmtpReceivedMail> mails = server.Received();
  ASSERT_EQ(mails.size(), 3u);
  // "YWJj" is the base64 of the bytes 61 62 63, "abc". ISO-2022-JP starts in ASCII, so no escape
  // sequence is added around it.
  EXPECT_EQ(RawHeader(mails[0].strMessage, "Subject"), "=?ISO-2022-JP?B?YWJj?=");
  // Searches for the whole line, since RawHeader returns "" for a missing header too and could not
  // prove that the empty one was sent.
  EXPECT_NE(mails[1].strMessage.find("\r\nSubject: \r\n"), std::string::npos);
  EXPECT_NE(mails[2].strMessage.find("\r\nSubject: \r\n"), std::string::npos);
}

TEST_F(SendingFunctionsTest, AttachmentMakesAMixedMailWithTheFileSecond) {
  CSmtpTestServer server;
  const std::string path = m_scratch.File("report.PDF");
  // The length 20 covers the 19 bytes written out and the literal's closing NUL; without it the
  // string would end at the first NUL. The data mixes NULs, 8-bit bytes and a line holding a
  // single dot, which would end the mail if it went out raw.
  const std::string bytes = std::string("%PDF-1.4\0\x01\xff\r\n.\r\nend", 20) + std::string(5000, '\x80');
  WriteFile(path, bytes);
  const std::string body = "添付します。";
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "資料", body.c_str(), path.c_str()), 1);
  Disconnect("成功", kColorBlue, 3000);

  const std::vector<SmtpReceivedMail> mails = server.Received();
  ASSERT_EQ(mails.size(), 1u);
  const ParsedMail parsed = Parse(mails[0], m_scratch);
  EXPECT_EQ(parsed.strType, "multipart/mixed");
  EXPECT_EQ(parsed.strPreamble, "This is a multipart message in MIME format");
  ASSERT_EQ(parsed.parts.size(), 2u);
  EXPECT_EQ(parsed.parts[0], (Lines{"text/plain", "iso-2022-jp", "7bit", ""}));
  EXPECT_EQ(parsed.contents[0], body);  // the boundary line takes its CR LF
  // The type comes from /etc/mime.types by the extension, ignoring case.
  EXPECT_EQ(parsed.parts[1], (Lines{"application/pdf", "", "base64", "report.PDF"}));
  EXPECT_EQ(parsed.contents[1], bytes);
  // Checks the fold with a tab and the fixed beginning of the boundary, and leaves the rest of the
  // boundary open.
  EXPECT_NE(mails[0].strMessage.find("multipart/mixed;\r\n\tboundary=\"CSmtpMsgPart123X456_000_"), std::string::npos);
}

// Every mail that was not sent fails the job: the window must not close on
// a success.
TEST_F(SendingFunctionsTest, MissingAttachmentSendsNothingAndFailsTheJob) {
  CSmtpTestServer server;
  const std::string path = m_scratch.File("nowhere.txt");
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", path.c_str()), 0);
  EXPECT_EQ(m_status.Messages().back(), "[" + path + "]がありません。");
  // Read before the next mail goes out, so it shows that the missing file alone failed the job.
  // The disconnect below then shows that the later success did not raise the flag again.
  EXPECT_EQ(g_smtpSucceeded, 0);
  // A later mail that goes out does not make the job a success again.
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", ""), 1);
  Disconnect("失敗", kColorRed, 6000);
  EXPECT_EQ(server.ReceivedCount(), 1u);
}

TEST_F(SendingFunctionsTest, LongSubjectGoesAsFoldedWordsThatEachConvertAlone) {
  CSmtpTestServer server;
  std::string subject;
  // 400 rounds of two characters give 800, far too much for one encoded word. The ASCII tail added
  // after the loop makes the last stretch switch out of the two-byte set before the text ends.
  for (int i = 0; i < 400; ++i) subject += "件名";
  subject += " end";
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", subject.c_str(), "x", ""), 1);
  Disconnect("成功", kColorBlue, 3000);
  const std::vector<SmtpReceivedMail> mails = server.Received();
  ASSERT_EQ(mails.size(), 1u);
  const std::string raw = mails[0].strMessage;
  // 11 is the length of the search text: CR LF, the eight characters of "Subject:" and a space.
  // The value runs up to the Date header, which follows the subject directly.
  const size_t start = raw.find("\r\nSubject: ") + 11;
  const size_t end = raw.find("\r\nDate:");
  ASSERT_LT(start, end);
  // Each folded line holds one word of at most 75 characters, and each
  // word is a whole ISO-2022-JP text: back in ASCII at its end.
  size_t words = 0;
  for (const std::string& line : SplitLines(raw.substr(start, end - start), "\r\n")) {
    // Strips the blank that marks a folded continuation line, so the length and the prefix are
    // tested on the encoded word alone.
    const std::string word = line.substr(line.find_first_not_of(' '));
    EXPECT_LE(word.size(), 75u) << word;
    ASSERT_EQ(word.rfind("=?ISO-2022-JP?B?", 0), 0u) << word;
    ++words;
  }
  // A word of 75 characters has 57 left after its 18 of framing, so 56 of base64, or 42 bytes.
  // Less two escape sequences of 3 bytes, that is 18 characters, so 800 need at least 45 words;
  // the bound of 20 leaves room for shorter ones.
  EXPECT_GT(words, 20u);
  EXPECT_EQ(Parse(mails[0], m_scratch).strSubjectHex, Hex(subject));
}

// A mail the server refuses says why, with the server's own words, and
// fails the job.
TEST_F(SendingFunctionsTest, RefusalByTheServerAddsItsReply) {
  CScriptedServer server;
  server.Send("220 ready\r\n");
  // The script moves on one client line at a time: the first gets the 250, the second the refusal,
  // the third the reset reply and the fourth the goodbye. A change in the number of commands the
  // client sends shifts every later reply.
  server.ExpectLine().Send("250 hello\r\n");
  server.ExpectLine().Send("550 5.7.1 no\x01 relay\r\n");
  server.ExpectLine().Send("250 reset\r\n");
  server.ExpectLine().Send("221 bye\r\n").Close();
  server.Start();
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", ""), 0);
  const Lines messages = m_status.Messages();
  // The control byte in the reply appears in the status line as the four characters \x01. The
  // search covers all lines, so the refusal need not be the last one.
  EXPECT_NE(std::find(messages.begin(), messages.end(), "SMTP 送信拒否[550 5.7.1 no\\x01 relay]"), messages.end())
      << testing::PrintToString(messages);
  EXPECT_EQ(g_smtpSucceeded, 0);
  Disconnect("失敗", kColorRed, 6000);
}

struct RefusedMailCase {
  // Becomes the suffix of the test's name through the lambda at the instantiation, so it must be
  // unique and made of letters, digits or underscores, as gtest demands.
  const char* name;
  std::string strSender;
  std::string strSubject;
  std::string strBody;
  std::string strAttachmentName;  // made in the scratch folder when not empty
  bool bAttachmentIsFolder;       // exists but cannot be read
  std::string strLine;            // the status line; "$" stands for the path
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test;
// TestWithParam would bring in a second copy of that base.
class SendingRefusedMailTest : public SendingFunctionsTest, public testing::WithParamInterface<RefusedMailCase> {};

TEST_P(SendingRefusedMailTest, NothingIsSentAndALineSaysWhy) {
  const RefusedMailCase& c = GetParam();
  CSmtpTestServer server;
  std::string path;
  // With no attachment name the path stays empty, and the send below takes that as a mail without
  // an attachment.
  if (!c.strAttachmentName.empty()) {
    path = m_scratch.File(c.strAttachmentName);
    if (c.bAttachmentIsFolder) {
      // A folder passes a check for existence but cannot be read as a file, which separates this
      // case from the missing attachment.
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    } else {
      WriteFile(path, "data");
    }
  }
  std::string line = c.strLine;
  // The scratch path is known at run time and not in the case table, so the "$" is filled in here.
  // Cases without one are compared as they stand.
  if (const size_t at = line.find('$'); at != std::string::npos) line.replace(at, 1, path);

  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail(c.strSender.c_str(), "b@example.com", c.strSubject.c_str(), c.strBody.c_str(), path.c_str()),
            0);
  // Must come before the disconnect, which adds lines of its own and would no longer leave the
  // refusal as the last message.
  EXPECT_EQ(m_status.Messages().back(), line);
  // A mail that was not sent fails the job.
  Disconnect("失敗", kColorRed, 6000);
  EXPECT_EQ(server.ReceivedCount(), 0u);
}

// Where a refusal quotes the bad text, each CR or LF in it is shown as one space so that the
// status stays on one line: CR LF in the sender gives two spaces, the single LF in the file name
// gives one.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SendingRefusedMailTest,
    testing::Values(
        // A lead byte without its trail byte converts to nothing.
        RefusedMailCase{"SubjectNotShiftJis", "a@example.com", "abc\x82", "body", "", false,
                        "件名に変換できない文字があるため送信しません。"},
        RefusedMailCase{"BodyNotShiftJis", "a@example.com", "subject", "本文\x81", "", false,
                        "本文に変換できない文字があるため送信しません。"},
        RefusedMailCase{"SubjectWithLineBreak", "a@example.com", "hi\r\nBcc: victim@example.com", "body", "", false,
                        "件名に改行があります。"},
        RefusedMailCase{"SenderWithLineBreak", "a@example.com\r\nRCPT TO:<v@example.com>", "s", "body", "", false,
                        "アドレス[a@example.com  RCPT TO:<v@example.com>]に使えない文字があります。"},
        // A quote is escaped (ReaderInteropTest sends one); what neither
        // UTF-8 nor ISO-2022-JP carries is refused.
        RefusedMailCase{"AttachmentNameUserDefined", "a@example.com", "s", "body", "\xf0\x40.txt", false,
                        "添付ファイル名[\xf0\x40.txt]に変換できない文字があるため送信しません。"},
        RefusedMailCase{"AttachmentNameWithLineFeed", "a@example.com", "s", "body", "a\nb.txt", false,
                        "添付ファイル名[a b.txt]に使えない文字があります。"},
        RefusedMailCase{"AttachmentUnreadable", "a@example.com", "s", "body", "folder.txt", true, "[$]を読めません。"}),
    [](const testing::TestParamInfo<RefusedMailCase>& info) { return std::string(info.param.name); });

TEST_F(SendingFunctionsTest, UnreachableServerFailsTheSendAndTheCloseIsRed) {
  const std::string address = "127.0.0.1:" + std::to_string(CScriptedServer::UnusedPort());
  EXPECT_EQ(ConnectSmtpServer(0, address.c_str()), 0);
  EXPECT_EQ(g_smtpSucceeded, 0);
  // A send without a connection fails by itself and does not try to connect again, which the exact
  // list of lines below confirms.
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", ""), 0);
  // The connection's cause, and no line of the send's own beyond its
  // announcement.
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ログイン[" + address + "]...", "接続失敗[接続を拒否されました]", "SMTP [s]メール送信中..."}));
  Disconnect("失敗", kColorRed, 6000);
}

TEST_F(SendingFunctionsTest, RefusedMailSaysWhyAndFailsTheJob) {
  CSmtpTestServer::Options options;
  options.refused = {"nobody@example.com"};
  CSmtpTestServer server(options);
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "nobody@example.com", "s", "b", ""), 0);
  // Matches the line up to the reply code, because the words after it belong to the test server.
  EXPECT_EQ(m_status.Messages().back().rfind("SMTP 送信拒否[550 ", 0), 0u) << m_status.Messages().back();
  // The connection is still usable for the next mail.
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "t", "b", ""), 1);
  Disconnect("失敗", kColorRed, 6000);
  EXPECT_EQ(server.ReceivedCount(), 1u);
}

TEST_F(SendingFunctionsTest, ServerOnIPv6IsReachedThroughTheBracketForm) {
  CSmtpTestServer::Options options;
  options.strHost = "::1";
  CSmtpTestServer server(options);
  // Makes sure the brackets are really in use before the connect. Without them the colons of "::1"
  // could not be told from the one before the port.
  ASSERT_EQ(server.Address(), "[::1]:" + std::to_string(server.Port()));
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", ""), 1);
  Disconnect("成功", kColorBlue, 3000);
  EXPECT_EQ(server.ReceivedCount(), 1u);
}

// A real server that offers SIZE: a mail within its limit goes out with the
// size announced; one over it is not uploaded at all.
TEST_F(SendingFunctionsTest, MailOverTheServersSizeLimitIsNotSent) {
  CSmtpTestServer::Options options;
  options.nSizeLimit = 4000;
  CSmtpTestServer server(options);
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "small", ""), 1);
  const std::string path = m_scratch.File("big.bin");
  // 6000 bytes grow to 8000 characters in base64, before line ends and headers, so the mail is
  // clearly over the limit of 4000 while the small ones stay under it.
  WriteFile(path, std::string(6000, 'x'));
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", path.c_str()), 0);
  const std::string line = m_status.Messages().back();
  // Checks the beginning and the limit but not the mail's own size, which changes with the length
  // of its headers.
  EXPECT_EQ(line.rfind("SMTP 送信中止[メール", 0), 0u) << line;
  EXPECT_NE(line.find("バイト、サーバーの上限4000バイト]"), std::string::npos) << line;
  // The connection still takes the next mail.
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "t", "small", ""), 1);
  Disconnect("失敗", kColorRed, 6000);
  EXPECT_EQ(server.ReceivedCount(), 2u) << server.Log();
}

// --- SendSMTPMailFile ---

class SendFileTest : public SendingFunctionsTest {
 protected:
  SendFileTest() { m_pop.AddUser("alice", "secret"); }

  // One call is a whole job: the export connects, sends, pauses and closes the window itself. An
  // empty popHost skips the POP login, and dial is passed on as the flag for dialling first.
  int32_t SendFile(const std::string& smtp, const std::string& popHost, const char* password,
                   const std::string& subject, const std::string& path, int32_t dial = 0) {
    // Taken before the export runs, because its closing pause is over by the time it returns.
    // Tests hand this value to ExpectClosedWith.
    m_sleptBefore = m_clock.SleptMs();
    return SendSMTPMailFile(dial, smtp.c_str(), "from@example.com", "alice@example.com", popHost.c_str(), "alice",
                            password, subject.c_str(), path.c_str());
  }

  CDovecotServer m_pop;
  uint64_t m_sleptBefore = 0;
};

TEST_F(SendFileTest, WithoutPopTheFileGoesOutAsASinglePartMail) {
  CSmtpTestServer server;
  const std::string path = m_scratch.File("photo.jpg");
  // The explicit length 11 keeps the NULs: four marker bytes, two NULs, "JFIF" and one more NUL.
  const std::string bytes("\xff\xd8\xff\xe0\0\0JFIF\0", 11);
  WriteFile(path, bytes);
  const std::string subject = "写真を送ります";
  EXPECT_EQ(SendFile(server.Address(), "", nullptr, subject, path), 1);
  EXPECT_EQ(m_status.Messages(), (Lines{"SMTP[" + server.Address() + "] ログイン中...",
                                        "SMTP [" + subject + "]メール送信中...", "SMTP 送信完了"}));
  ExpectClosedWith("成功", kColorBlue, 3000, m_sleptBefore);

  const std::vector<SmtpReceivedMail> mails = server.Received();
  ASSERT_EQ(mails.size(), 1u);
  // The subject goes out as the host's bytes, not encoded.
  EXPECT_EQ(RawHeader(mails[0].strMessage, "Subject"), subject);
  const ParsedMail parsed = Parse(mails[0], m_scratch);
  EXPECT_EQ(parsed.strType, "image/jpeg");
  ASSERT_EQ(parsed.parts.size(), 1u);
  EXPECT_EQ(parsed.parts[0], (Lines{"image/jpeg", "", "base64", "photo.jpg"}));
  EXPECT_EQ(parsed.contents[0], bytes);
  // The global connection was not used.
  EXPECT_FALSE(g_smtpSession.IsConnected());

  // A Message-ID on the connection's own name, and a Date, both as a
  // modern reader takes them; a second mail has an id of its own.
  EXPECT_EQ(SendFile(server.Address(), "", nullptr, subject, path), 1);
  const std::vector<SmtpReceivedMail> both = server.Received();
  ASSERT_EQ(both.size(), 2u);
  const std::string first = ModernIdAndDate(both[0]);
  const std::string second = ModernIdAndDate(both[1]);
  // The helper prints the id, a tab and the date, so the match up to ">" and the tab requires the
  // machine name to be the entire part after the "@".
  EXPECT_NE(first.find("@" + MachineHelloName("127.0.0.1") + ">\t"), std::string::npos) << first;
  EXPECT_EQ(first.front(), '<') << first;
  // Compares the ids alone, up to the tab. The dates may well be equal when both mails leave
  // within the same second.
  EXPECT_NE(first.substr(0, first.find('\t')), second.substr(0, second.find('\t')));
}

TEST_F(SendFileTest, PopBeforeSmtpLogsInAndOutFirst) {
  CSmtpTestServer server;
  const std::string path = m_scratch.File("notes");
  WriteFile(path, "plain notes\n");
  EXPECT_EQ(SendFile(server.Address(), m_pop.Address(), "secret", "notes", path), 1);
  EXPECT_EQ(m_status.Messages(),
            (Lines{"POP ログイン中...[" + m_pop.Address() + "]", "POP 認証完了", "SMTP[" + server.Address() + "] ログイン中...",
                   "SMTP [notes]メール送信中...", "SMTP 送信完了"}));
  ExpectClosedWith("成功", kColorBlue, 3000, m_sleptBefore);
  ASSERT_EQ(server.ReceivedCount(), 1u);
  const ParsedMail parsed = Parse(server.Received()[0], m_scratch);
  // The file name has no extension to look up, so the type falls back to application/octet-stream,
  // even though the content is plain text.
  EXPECT_EQ(parsed.parts[0], (Lines{"application/octet-stream", "", "base64", "notes"}));
}

TEST_F(SendFileTest, WrongPopPasswordNeverContactsTheSmtpServer) {
  CScriptedServer smtp;
  // The server would greet a client normally, so a count of zero connections below means that none
  // was attempted, not that one failed.
  smtp.Send("220 should not be reached\r\n").Hang();
  smtp.Start();
  const std::string path = m_scratch.File("f.txt");
  WriteFile(path, "x");
  EXPECT_EQ(SendFile(smtp.Address(), m_pop.Address(), "guess", "s", path), 0);
  EXPECT_EQ(m_status.Messages(),
            (Lines{"POP ログイン中...[" + m_pop.Address() + "]", "POPパスワードエラー",
                   "POP認証失敗[-ERR [AUTH] Authentication failed.]", "POP ログイン失敗"}));
  ExpectClosedWith("失敗", kColorRed, 6000, m_sleptBefore);
  EXPECT_EQ(smtp.Connections(), 0);
}

TEST_F(SendFileTest, MissingFileWithTheDialFlagDialsNothingButStillHangsUp) {
  CScriptedServer smtp;
  smtp.Hang();
  smtp.Start();
  const std::string path = m_scratch.File("missing.bin");
  // Drops a dial-up connection left over in the global, so the job cannot find one already up and
  // the lines it writes are its own.
  RasReleaseConnection(g_rasConn);
  g_rasConn = nullptr;
  EXPECT_EQ(SendFile(smtp.Address(), "", nullptr, "s", path, 1), 0);
  // The file is checked before dialling, so no dialling line appears, yet the dial flag still
  // brings the hang-up line at the close.
  EXPECT_EQ(m_status.Messages(), (Lines{path + " ファイルがありません。", "切断処理..."}));
  ExpectClosedWith("失敗", kColorRed, 6000, m_sleptBefore);
  EXPECT_EQ(smtp.Connections(), 0);
}

TEST_F(SendFileTest, RefusedGreetingReportsTheSmtpLoginFailure) {
  CScriptedServer smtp;
  smtp.Send("554 go away\r\n").Close();
  smtp.Start();
  const std::string path = m_scratch.File("f.txt");
  WriteFile(path, "x");
  EXPECT_EQ(SendFile(smtp.Address(), "", nullptr, "s", path), 0);
  EXPECT_EQ(m_status.Messages(), (Lines{"SMTP[" + smtp.Address() + "] ログイン中...", "SMTP ログイン失敗"}));
  ExpectClosedWith("失敗", kColorRed, 6000, m_sleptBefore);
}

TEST_F(SendFileTest, SubjectWithLineBreakIsRefusedBeforeAnyConnection) {
  CScriptedServer smtp;
  smtp.Hang();
  smtp.Start();
  const std::string path = m_scratch.File("f.txt");
  WriteFile(path, "x");
  // The POP address and password are valid here, so the absence of any POP line shows that the
  // subject is checked ahead of that login too.
  EXPECT_EQ(SendFile(smtp.Address(), m_pop.Address(), "secret", "s\r\nX-Evil: 1", path), 0);
  EXPECT_EQ(m_status.Messages(), (Lines{"件名に改行があります。"}));
  ExpectClosedWith("失敗", kColorRed, 6000, m_sleptBefore);
  EXPECT_EQ(smtp.Connections(), 0);
}

}  // namespace

namespace {

// --- SendSMTPMailFile and back through RecvPopMailFile ---

struct RoundTripCase {
  const char* name;
  std::string strFileName;
  std::string strBytes;
};

// Four rounds of all 256 values, three NULs and six closing bytes make 1033. That leaves one byte
// over after groups of three, so the base64 ends in padding; the lone dots at the end would be
// taken for an end marker if sent raw.
std::string EveryByteValue() {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes + std::string(3, '\0') + "\r\n.\r\n.";
}

// A xorshift generator with a fixed start value, so each run sends the same bytes and a failure
// can be repeated. The state must not start at zero, since shifts and xors would keep it there.
std::string PseudoRandomBytes(size_t count) {
  std::string bytes(count, '\0');
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

class RoundTripTest : public SendFileTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, FileComesBackByteIdentical) {
  const RoundTripCase& c = GetParam();
  CSmtpTestServer::Options options;
  // The SMTP server delivers into the Maildir that Dovecot serves for alice, which closes the
  // loop: what SendFile sends is what the POP calls below fetch.
  options.strMaildir = m_pop.MaildirOf("alice");
  CSmtpTestServer smtp(options);
  const std::string path = m_scratch.File(c.strFileName);
  WriteFile(path, c.strBytes);

  ASSERT_EQ(SendFile(smtp.Address(), m_pop.Address(), "secret", "roundtrip", path), 1) << smtp.Log();
  ASSERT_EQ(m_pop.MessageCount("alice"), 1u);

  ASSERT_EQ(ConnectPopServer(0, m_pop.Address().c_str(), "alice", "secret"), 1);
  char* stored = RecvPopMailFile(1);
  // The path is copied out before FreeHostString, as the returned string belongs to the caller and
  // is gone after that call. Its length comes from HostStringByteLen, which is made for these
  // strings.
  const std::string storedPath(stored, HostStringByteLen(stored));
  FreeHostString(stored);
  EXPECT_EQ(DisConnectPopServer(), 1);
  ASSERT_FALSE(storedPath.empty());
  EXPECT_EQ(storedPath.substr(storedPath.rfind('/') + 1), c.strFileName);
  const std::string back = ReadFileOrEmpty(storedPath);
  // The separate size check tells a truncated file from one with changed content, which the plain
  // true or false below cannot do.
  EXPECT_EQ(back.size(), c.strBytes.size());
  EXPECT_TRUE(back == c.strBytes);  // no dump of megabytes on failure
}

// The three sizes are 1033 bytes, nothing at all, and 20 << 20 = 20,971,520 bytes; the empty file
// must still arrive as an attachment and be stored under its name.
INSTANTIATE_TEST_SUITE_P(Files, RoundTripTest,
                         testing::Values(RoundTripCase{"BinaryWithNuls", "table.bin", EveryByteValue()},
                                         RoundTripCase{"Empty", "empty.dat", ""},
                                         RoundTripCase{"TwentyMegabytes", "big.bin", PseudoRandomBytes(20u << 20)}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --- Dialling first ---

// A phone book whose one entry dials and hangs up with small commands.
class DialingSendTest : public SendFileTest {
 protected:
  DialingSendTest() {
    const char* old = std::getenv("TARVEX_PHONEBOOK");
    // Tells a variable that was unset from one that was set to an empty string, so the destructor
    // can restore either state. The value is copied because the pointer from getenv need not
    // survive the setenv below.
    m_bHadBook = old != nullptr;
    if (old != nullptr) m_strOldBook = old;
    m_strBook = m_scratch.File("phonebook.ini");
    setenv("TARVEX_PHONEBOOK", m_strBook.c_str(), 1);
  }
  ~DialingSendTest() override {
    if (m_bHadBook) {
      setenv("TARVEX_PHONEBOOK", m_strOldBook.c_str(), 1);
    } else {
      unsetenv("TARVEX_PHONEBOOK");
    }
    // The dial-up handle is global and would otherwise still be there for the next test.
    RasReleaseConnection(g_rasConn);
    g_rasConn = nullptr;
  }
  // The dial command decides the outcome through its exit status, while the hang-up command always
  // succeeds. Call it before the job, since the constructor sets the path of the book but does not
  // create the file.
  void WriteBook(const std::string& dialCommand) {
    WriteFile(m_strBook, "[isp]\nLocalPhoneNumber=0312345678\nUserName=u\nPassword=p\nDialCommand=" + dialCommand +
                             "\nHangUpCommand=/bin/true\n");
  }

  std::string m_strBook;
  std::string m_strOldBook;
  bool m_bHadBook = false;
};

TEST_F(DialingSendTest, FileJobWithDialAndPopReportsEveryStepInOrder) {
  WriteBook("/bin/true");
  CSmtpTestServer server;
  const std::string path = m_scratch.File("f.txt");
  WriteFile(path, "x");
  EXPECT_EQ(SendFile(server.Address(), m_pop.Address(), "secret", "s", path, 1), 1);
  // The list is exact, so it fixes the order: dial, POP login and logout, SMTP, and the hang-up
  // after the mail has gone.
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ダイアル中...[0312345678]", "接続成功", "POP ログイン中...[" + m_pop.Address() + "]", "POP 認証完了",
                   "SMTP[" + server.Address() + "] ログイン中...", "SMTP [s]メール送信中...", "SMTP 送信完了",
                   "切断処理..."}));
  ExpectClosedWith("成功", kColorBlue, 3000, m_sleptBefore);
  EXPECT_EQ(server.ReceivedCount(), 1u);
}

TEST_F(DialingSendTest, FailedDialEndsTheConnectAndTheCloseHangsUp) {
  WriteBook("/bin/false");
  CScriptedServer smtp;
  smtp.Hang();
  smtp.Start();
  EXPECT_EQ(ConnectSmtpServer(1, smtp.Address().c_str()), 0);
  EXPECT_EQ(g_smtpSucceeded, 0);
  // The flag stays at 1 although the dial failed, and the close goes by it: the hang-up line at
  // the end of this test depends on it.
  EXPECT_EQ(g_smtpDialUp, 1);
  EXPECT_EQ(smtp.Connections(), 0);
  ASSERT_GE(m_status.Messages().size(), 1u);
  EXPECT_EQ(m_status.Messages().front(), "ダイアル中...[0312345678]");
  // Drops the dialling lines, so the comparison at the end sees what the close alone writes.
  m_status.Clear();
  Disconnect("失敗", kColorRed, 6000);
  EXPECT_EQ(m_status.Messages(), (Lines{"終了...", "切断処理..."}));
}

// An attachment is read as it goes out. One that is cut while its mail is
// on the way ends the connection before the end of the data: the server
// keeps nothing, a line names the file, and the job fails.
struct CutFile {
  std::string strPath;
  bool bCut = false;
};

void TARVEX_CALLBACK CutFileOnce(int64_t done, int64_t total, void* context) {
  auto* cut = static_cast<CutFile*>(context);
  // Acts once, and not at the final report, when all bytes have already been read and a cut would
  // change nothing. The flag is set after the resize, so bCut means that the file was really
  // emptied.
  if (cut->bCut || done >= total) return;
  std::filesystem::resize_file(cut->strPath, 0);
  cut->bCut = true;
}

TEST_F(SendFileTest, FileCutWhileItIsSentLeavesNoMailAndNamesTheFile) {
  // Both sending exports go through the same cut, each with a server, file and status list of its
  // own. The recorded titles pile up, which does no harm because the check reads the last one.
  for (const bool bOnConnection : {false, true}) {
    SCOPED_TRACE(bOnConnection ? "SendSmtpMail" : "SendSMTPMailFile");
    CSmtpTestServer server;
    const std::string path = m_scratch.File("big.bin");
    // Long enough to be on the way when the first progress is told (about
    // a tenth of a second in).
    {
      // The temporary stream is closed at the end of this statement, before the resize. Growing
      // the file to 24 << 20 = 25,165,824 bytes fills it with zeros without writing them all out.
      std::ofstream(path, std::ios::binary).put('x');
      std::filesystem::resize_file(path, 24u << 20);
    }
    CutFile cut{path};
    SetProgressListener(&CutFileOnce, &cut);
    m_status.Clear();
    int32_t result = 0;
    if (bOnConnection) {
      ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
      result = SendSmtpMail("a@example.com", "b@example.com", "s", "b", path.c_str());
      EXPECT_EQ(g_smtpSucceeded, 0);
      Disconnect("失敗", kColorRed, 6000);
    } else {
      result = SendFile(server.Address(), "", nullptr, "s", path);
      ExpectClosedWith("失敗", kColorRed, 6000, m_sleptBefore);
    }
    // The listener holds a pointer to the local cut, so it is removed before the checks below can
    // end the test and before this round's cut goes out of scope.
    SetProgressListener(nullptr, nullptr);
    EXPECT_EQ(result, 0);
    // Without a cut the remaining checks would prove nothing, so a transfer that finishes before
    // the first progress report stops the test here.
    ASSERT_TRUE(cut.bCut);
    const Lines lines = m_status.Messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[" + path + "]の読み込みに失敗したため送信を中止しました。"),
              lines.end());
    EXPECT_EQ(server.ReceivedCount(), 0u);
  }
}

}  // namespace
