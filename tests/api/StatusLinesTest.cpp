// The table of status lines against README.md; the line each outcome of a
// POP3 login gives through ConnectPopServer, and each outcome of an SMTP step
// through ConnectSmtpServer and SendSmtpMail, on in-memory transcripts; the
// line of each mail the composer refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "api/StatusLines.h"
#include "codec/Cp932Unicode.h"
#include "mime/SmtpMessage.h"
#include "net/MemoryChannel.h"
#include "platform/HostPaths.h"
#include "platform/TlsSession.h"
#include "pop3/PopClient.h"
#include "smtp/SmtpSession.h"
#include "support/FakeClock.h"
#include "support/RecordingBackend.h"
#include "support/StatusCapture.h"
#include "support/TempDir.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"

namespace {

using Lines = std::vector<std::string>;

std::string ReadmeText() {
  std::ifstream file(std::string(TARVEX_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string AsUtf8(const char* cp932) {
  std::string utf8;
  EXPECT_TRUE(Codec::AppendCp932AsUtf8(utf8, cp932)) << cp932;
  return utf8;
}

std::string AsCp932(const std::string& utf8) {
  std::string cp932;
  EXPECT_TRUE(Codec::AppendUtf8AsCp932(cp932, utf8)) << utf8;
  return cp932;
}

// --- The table and README.md -------------------------------------------------

TEST(StatusLinesTest, EveryDocumentedLineIsInReadmeWordForWord) {
  const std::string readme = ReadmeText();
  ASSERT_FALSE(readme.empty());
  for (const StatusLines::Entry& entry : StatusLines::All()) {
    if (entry.eDocumented == StatusLines::Documented::kNotVerbatim) continue;
    EXPECT_NE(readme.find(AsUtf8(entry.pszText)), std::string::npos) << entry.pszName;
  }
}

// README shows the TLS line with its reasons filled in.
TEST(StatusLinesTest, EveryTlsLineReadmeShowsIsTheTablesLineWithItsReason) {
  const std::string readme = ReadmeText();
  // The test's literals are CP932 like the library's; README is UTF-8.
  const std::string prefix = AsUtf8("TLS接続失敗");
  const std::regex shown(prefix + "\\[([^\\]]+)\\]");
  std::set<std::string> reasons;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), shown); it != std::sregex_iterator(); ++it) {
    reasons.insert((*it)[1].str());
  }
  ASSERT_FALSE(reasons.empty());
  for (const std::string& reason : reasons) {
    const std::string cp932 = AsCp932(reason);
    bool bFound = false;
    for (const StatusLines::Entry& entry : StatusLines::All()) bFound = bFound || cp932 == entry.pszText;
    EXPECT_TRUE(bFound) << reason;
    char line[256];
    std::snprintf(line, sizeof line, StatusLines::kTlsFailed, cp932.c_str());
    EXPECT_EQ(AsUtf8(line), prefix + "[" + reason + "]");
  }
}

// README shows a few lines with a word standing for their argument
// ("SMTP 送信拒否[reply]"): each is a line of the table with "%s" there.
TEST(StatusLinesTest, EveryLineReadmeShowsWithAPlaceholderIsATableFormat) {
  const std::string readme = ReadmeText();
  const std::regex shown("\"([^\"\\n]*)\\[([a-z]+)\\]([^\"\\n]*)\"");
  size_t count = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), shown); it != std::sregex_iterator(); ++it) {
    ++count;
    const std::string format = AsCp932((*it)[1].str() + "[%s]" + (*it)[3].str());
    bool bFound = false;
    for (const StatusLines::Entry& entry : StatusLines::All()) bFound = bFound || format == entry.pszText;
    EXPECT_TRUE(bFound) << (*it)[0].str();
  }
  // The server's refusal and the file that stopped being readable.
  EXPECT_GE(count, 2u);
}

// Every quoted text in the status column of the export tables' rows.
TEST(StatusLinesTest, EveryLineTheExportTablesNameIsInTheTable) {
  std::istringstream readme(ReadmeText());
  const std::regex exportRow("^\\| `[A-Za-z]+` \\|.*\\|\\s*$");
  const std::regex quoted("\"([^\"]+)\"");
  std::string row;
  size_t rows = 0;
  size_t lines = 0;
  while (std::getline(readme, row)) {
    if (!std::regex_match(row, exportRow)) continue;
    ++rows;
    // The last column: the status lines.
    const std::string trimmed = row.substr(0, row.find_last_not_of(" |") + 1);
    const std::string column = trimmed.substr(trimmed.rfind('|') + 1);
    for (auto it = std::sregex_iterator(column.begin(), column.end(), quoted); it != std::sregex_iterator(); ++it) {
      ++lines;
      const std::string cp932 = AsCp932((*it)[1].str());
      bool bFound = false;
      for (const StatusLines::Entry& entry : StatusLines::All()) bFound = bFound || cp932 == entry.pszText;
      EXPECT_TRUE(bFound) << row.substr(0, row.find(" |", 2)) << ": \"" << (*it)[1].str() << "\"";
    }
  }
  // Both tables, every export with its lines.
  EXPECT_GE(rows, 15u);
  EXPECT_GE(lines, 40u);
}

TEST(StatusLinesTest, EachTlsFailureHasItsOwnReasonFromTheTable) {
  using Platform::TlsFailure;
  std::set<std::string> seen;
  for (const TlsFailure eFailure :
       {TlsFailure::kUnavailable, TlsFailure::kCaFile, TlsFailure::kUntrusted, TlsFailure::kHostName,
        TlsFailure::kExpired, TlsFailure::kHandshake, TlsFailure::kTimedOut, TlsFailure::kClosed,
        TlsFailure::kNotOffered, TlsFailure::kInjected, TlsFailure::kBroken}) {
    const char* reason = TlsFailureText(eFailure);
    bool bInTable = false;
    for (const StatusLines::Entry& entry : StatusLines::All()) bInTable = bInTable || reason == entry.pszText;
    EXPECT_TRUE(bInTable) << static_cast<int>(eFailure);
    EXPECT_TRUE(seen.insert(reason).second) << reason;
  }
  EXPECT_STREQ(TlsFailureText(TlsFailure::kNone), "");
}

// --- Each outcome of a login, through ConnectPopServer ----------------------

// Hands out one transcript, or none (a refused connection).
class CTranscriptConnector final : public IChannelConnector {
 public:
  explicit CTranscriptConnector(std::unique_ptr<CMemoryChannel> channel) : m_pChannel(std::move(channel)) {}
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override { return std::move(m_pChannel); }

 private:
  std::unique_ptr<CMemoryChannel> m_pChannel;
};

struct LoginCase {
  const char* name;
  std::string address;
  std::vector<CMemoryChannel::Step> server;
  Lines lines;  // after "ログイン[address]..."
  bool bRefused = false;
  bool bClose = false;        // the server closes after its last bytes
  bool bCancel = false;       // the host's Cancel during the first wait
  const char* caFile = nullptr;
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class LoginLinesTest : public ::testing::TestWithParam<LoginCase> {
 protected:
  LoginLinesTest() : m_home(true), m_clock(2024, 4, 1, 9, 0, 0) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
  }
  ~LoginLinesTest() override {
    g_popClient.Quit();
    g_popClient.SetConnector(nullptr);
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
    unsetenv("TARVEX_CA_FILE");
  }

  CTempDir m_home;
  CFakeClock m_clock;
  CStatusCapture m_status;
};

TEST_P(LoginLinesTest, ReportsTheOutcomesLine) {
  const LoginCase& c = GetParam();
  if (c.caFile != nullptr) setenv("TARVEX_CA_FILE", c.caFile, 1);
  auto channel = std::make_unique<CMemoryChannel>(c.server);
  if (c.bClose) channel->CloseAfterPending();
  bool bCancelled = false;
  channel->m_onWait = [&](uint32_t ms) {
    if (c.bCancel && !bCancelled) {
      bCancelled = true;
      EXPECT_EQ(DisConnectPopServer(), 1);
    }
    m_clock.Advance(ms);
  };
  CTranscriptConnector connector(c.bRefused ? nullptr : std::move(channel));
  g_popClient.SetConnector(&connector);

  const int32_t expected = c.lines.empty() ? 1 : 0;
  EXPECT_EQ(ConnectPopServer(0, c.address.c_str(), "u", "p"), expected);
  Lines lines{"ログイン[" + c.address + "]..."};
  lines.insert(lines.end(), c.lines.begin(), c.lines.end());
  EXPECT_EQ(m_status.Messages(), lines);
  EXPECT_EQ(DisConnectPopServer(), 1);
}

const std::vector<CMemoryChannel::Step> kGreeted{{"", "+OK ready\r\n"}};

std::vector<CMemoryChannel::Step> Greeted(std::vector<CMemoryChannel::Step> more) {
  std::vector<CMemoryChannel::Step> steps = kGreeted;
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

const std::string kStartTls = "pop3+starttls://mail.example";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, LoginLinesTest,
    ::testing::Values(
        LoginCase{"LoggedIn", "mail.example", Greeted({{"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "+OK\r\n"}}), {}},
        LoginCase{"ConnectTimedOut", "mail.example", {}, {"POP接続タイムアウト", "失敗"}, true},
        LoginCase{"UserRefused", "mail.example", Greeted({{"user u\r\n", "-ERR who\r\n"}}),
                  {"POPユーザーエラー", "POP認証失敗[-ERR who]", "失敗"}},
        LoginCase{"PasswordRefused", "mail.example",
                  Greeted({{"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "-ERR bad\r\n"}}),
                  {"POPパスワードエラー", "POP認証失敗[-ERR bad]", "失敗"}},
        // A server that is there and says nothing: the cause, then the
        // documented line.
        LoginCase{"ServerSilent", "mail.example", {{"", ""}}, {"接続失敗[応答がありません]", "POP接続タイムアウト", "失敗"}},
        // A cancel has said so itself; the host's Disconnect closes.
        LoginCase{"Cancelled", "mail.example", {}, {"キャンセル[DisConnectPopServer]", "失敗"}, false, false, true},
        // Each reason of a TLS that a transcript can bring about; certificates
        // are api/TlsJobsTest.cpp's.
        LoginCase{"TlsNotOffered", kStartTls, Greeted({{"stls\r\n", "-ERR no\r\n"}}),
                  {"TLS接続失敗[サーバーが暗号化に対応していません]", "失敗"}},
        LoginCase{"TlsInjected", kStartTls, Greeted({{"stls\r\n", "+OK go\r\n+OK in\r\n"}}),
                  {"TLS接続失敗[暗号化の前に不正な応答を受信しました]", "失敗"}},
        LoginCase{"TlsClosed", kStartTls, Greeted({{"stls\r\n", ""}}), {"TLS接続失敗[接続が切れました]", "失敗"},
                  false, true},
        LoginCase{"TlsTimedOut", kStartTls, Greeted({{"stls\r\n", ""}}), {"TLS接続失敗[応答がありません]", "失敗"}},
        LoginCase{"TlsHandshake", "pop3s://mail.example", {{"", "+OK this is no TLS\r\n"}},
                  {"TLS接続失敗[ハンドシェイク失敗]", "失敗"}},
        LoginCase{"TlsCaFile", kStartTls, {}, {"TLS接続失敗[CAファイルを読めません]", "失敗"}, false, false, false,
                  "/nonexistent/ca.pem"}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// --- Each outcome of an SMTP step, through ConnectSmtpServer and SendSmtpMail

const std::string kHello = "EHLO " + Platform::GetComputerName() + "\r\n";
const std::vector<CMemoryChannel::Step> kOpened{{"", "220 ready\r\n"}, {kHello, "250-test\r\n250 HELP\r\n"}};

std::vector<CMemoryChannel::Step> Opened(std::vector<CMemoryChannel::Step> more) {
  std::vector<CMemoryChannel::Step> steps = kOpened;
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

const std::string kMailFrom = "MAIL FROM: <a@example.com>\r\n";
const std::string kRcptTo = "RCPT TO: <b@example.com>\r\n";

// What happens to the mail's attachment when the client has sent a command.
enum class FileFate { kKept, kRemovedAtMailFrom, kCutAtData };

struct SmtpCase {
  const char* name;
  std::vector<CMemoryChannel::Step> server;
  // After "ログイン[address]...": the connection's lines, or once it is
  // open, those after "SMTP [s]メール送信中..." ("$" stands for the path).
  Lines lines;
  std::string address = "mail.example";
  bool bConnects = true;
  bool bSent = false;
  // The reply to the end of the data (no step can expect the mail's text).
  std::string strEndOfData = {};
  bool bRefused = false;  // no connection at all
  bool bLogin = false;    // a user set, plaintext allowed
  FileFate eFile = FileFate::kKept;
  bool bCloseAtEndOfData = false;  // the server closes once the data has ended
};

void PrintTo(const SmtpCase& c, std::ostream* os) { *os << c.name; }

class SmtpLinesTest : public ::testing::TestWithParam<SmtpCase> {
 protected:
  SmtpLinesTest() : m_home(true), m_clock(2024, 4, 1, 9, 0, 0) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
  }
  ~SmtpLinesTest() override {
    g_smtpSession.Close();
    g_smtpSession.SetConnector(nullptr);
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
    SetSmtpCredentials(nullptr, nullptr);
    unsetenv("TARVEX_ALLOW_PLAINTEXT_AUTH");
  }

  CTempDir m_home;
  CTempDir m_scratch;
  CFakeClock m_clock;
  CStatusCapture m_status;
};

bool EndsWith(const std::string& text, std::string_view end) { return text.ends_with(end); }

TEST_P(SmtpLinesTest, ReportsTheOutcomesLine) {
  const SmtpCase& c = GetParam();
  if (c.bLogin) {
    setenv("TARVEX_ALLOW_PLAINTEXT_AUTH", "1", 1);
    SetSmtpCredentials("u", "p");
  }
  // Large enough that sending it reads the file again after DATA.
  const std::string path = m_scratch.File("a.bin");
  std::ofstream(path, std::ios::binary) << std::string(1u << 20, 'x');

  auto channel = std::make_unique<CMemoryChannel>(c.server);
  channel->m_onWait = [&](uint32_t ms) { m_clock.Advance(ms); };
  // The session owns the channel, and drops it when the connection fails.
  Lines mismatches;
  channel->m_onSend = [&](CMemoryChannel& ch) {
    const std::string& sent = ch.m_strSent;
    mismatches = ch.m_mismatches;
    if (c.eFile == FileFate::kRemovedAtMailFrom && EndsWith(sent, kMailFrom)) {
      std::filesystem::remove(path);
    }
    if (c.eFile == FileFate::kCutAtData && EndsWith(sent, "DATA\r\n")) std::filesystem::resize_file(path, 10);
    // Once the transcript is through: the end of the data, RSET and QUIT.
    if (ch.PendingSteps() != 0) return;
    if (!c.strEndOfData.empty() && EndsWith(sent, "\r\n.\r\n")) ch.Push(c.strEndOfData);
    if (c.bCloseAtEndOfData && EndsWith(sent, "\r\n.\r\n")) ch.CloseAfterPending();
    if (EndsWith(sent, "RSET\r\n")) ch.Push("250 reset\r\n");
    if (EndsWith(sent, "QUIT\r\n")) ch.Push("221 bye\r\n");
  };
  CTranscriptConnector connector(c.bRefused ? nullptr : std::move(channel));
  g_smtpSession.SetConnector(&connector);

  EXPECT_EQ(ConnectSmtpServer(0, c.address.c_str()), c.bConnects ? 1 : 0);
  Lines lines{"ログイン[" + c.address + "]..."};
  if (c.bConnects) {
    EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", path.c_str()), c.bSent ? 1 : 0);
    lines.push_back("SMTP [s]メール送信中...");
  }
  for (std::string line : c.lines) {
    if (const size_t at = line.find('$'); at != std::string::npos) line.replace(at, 1, path);
    lines.push_back(line);
  }
  EXPECT_EQ(m_status.Messages(), lines);
  EXPECT_EQ(mismatches, Lines{});
  EXPECT_EQ(DisConnectSmtpServer(), 1);
}

const std::vector<CMemoryChannel::Step> kUpToData =
    Opened({{kMailFrom, "250 ok\r\n"}, {kRcptTo, "250 ok\r\n"}, {"DATA\r\n", "354 go\r\n"}});

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SmtpLinesTest,
    ::testing::Values(
        // The connection: only TLS and the login have lines of their own.
        SmtpCase{.name = "Connected", .server = kOpened, .lines = {}},
        SmtpCase{.name = "ConnectionRefused", .server = {}, .lines = {}, .bConnects = false, .bRefused = true},
        SmtpCase{.name = "GreetingRefused", .server = {{"", "554 go away\r\n"}}, .lines = {}, .bConnects = false},
        SmtpCase{.name = "TlsNotOffered", .server = kOpened, .lines = {"TLS接続失敗[サーバーが暗号化に対応していません]"},
                 .address = "smtp+starttls://mail.example", .bConnects = false},
        SmtpCase{.name = "TlsInjected",
                 .server = {{"", "220 ready\r\n"},
                            {kHello, "250-test\r\n250 STARTTLS\r\n"},
                            {"STARTTLS\r\n", "220 go\r\n250 forged\r\n"}},
                 .lines = {"TLS接続失敗[暗号化の前に不正な応答を受信しました]"},
                 .address = "smtp+starttls://mail.example",
                 .bConnects = false},
        SmtpCase{.name = "LoginRefused",
                 .server = {{"", "220 ready\r\n"},
                            {kHello, "250-test\r\n250 AUTH PLAIN\r\n"},
                            {"AUTH PLAIN AHUAcA==\r\n", "535 5.7.8 no\r\n"}},
                 .lines = {"SMTP認証失敗[535 5.7.8 no]"},
                 .bConnects = false,
                 .bLogin = true},
        // A mail: the server's refusal at each step, its reply made printable.
        SmtpCase{.name = "Sent", .server = kUpToData, .lines = {"SMTP 送信完了"}, .bSent = true,
                 .strEndOfData = "250 queued\r\n"},
        SmtpCase{.name = "RefusedAtMailFrom", .server = Opened({{kMailFrom, "550 5.7.1 no\x01 relay\r\n"}}),
                 .lines = {"SMTP 送信拒否[550 5.7.1 no\\x01 relay]"}},
        SmtpCase{.name = "RefusedAtRcptTo", .server = Opened({{kMailFrom, "250 ok\r\n"}, {kRcptTo, "550 who\r\n"}}),
                 .lines = {"SMTP 送信拒否[550 who]"}},
        SmtpCase{.name = "RefusedAtData",
                 .server = Opened({{kMailFrom, "250 ok\r\n"}, {kRcptTo, "250 ok\r\n"}, {"DATA\r\n", "554 no\tdata\r\n"}}),
                 .lines = {"SMTP 送信拒否[554 no\\x09data]"}},
        SmtpCase{.name = "RefusedAtTheEndOfTheData", .server = kUpToData,
                 .lines = {"SMTP 送信拒否[552-too\\r\\n552 big]"}, .strEndOfData = "552-too\r\n552 big\r\n"},
        // The whole mail sent and never confirmed: the server closes, or
        // says nothing; or it closes in the middle of its reply.
        SmtpCase{.name = "ClosedAfterTheEndOfTheData", .server = kUpToData,
                 .lines = {"SMTP 送信失敗[接続が切れました]"}, .bCloseAtEndOfData = true},
        SmtpCase{.name = "ClosedInTheReplyToTheEndOfTheData", .server = kUpToData,
                 .lines = {"SMTP 送信失敗[接続が切れました]"}, .strEndOfData = "250 que", .bCloseAtEndOfData = true},
        SmtpCase{.name = "NoReplyToTheEndOfTheData", .server = kUpToData, .lines = {"SMTP 送信失敗[応答がありません]"}},
        // No reply, and an attachment gone before DATA: nothing beyond the
        // announcement.
        SmtpCase{.name = "NoReply", .server = kOpened, .lines = {}},
        SmtpCase{.name = "AttachmentGoneBeforeData",
                 .server = Opened({{kMailFrom, "250 ok\r\n"}, {kRcptTo, "250 ok\r\n"}}),
                 .lines = {},
                 .eFile = FileFate::kRemovedAtMailFrom},
        SmtpCase{.name = "AttachmentCutShort", .server = kUpToData,
                 .lines = {"[$]の読み込みに失敗したため送信を中止しました。"}, .eFile = FileFate::kCutAtData}),
    [](const ::testing::TestParamInfo<SmtpCase>& info) { return std::string(info.param.name); });

// --- Each mail the composer refuses

class ProblemLinesTest : public ::testing::Test {
 protected:
  ProblemLinesTest() : m_home(true) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    OpenProgressWindow(kTitleSending);
  }
  ~ProblemLinesTest() override {
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
  }

  CTempDir m_home;
  CTempDir m_scratch;
  CStatusCapture m_status;
};

CSmtpAttachment NamedAttachment(const char* name, bool bEncodeName) {
  CSmtpAttachment attachment("/nonexistent/a.txt", name);
  attachment.m_bEncodeName = bEncodeName;
  return attachment;
}

// The exports reach most of these (SendingFunctionsTest, BadInputTest); a
// header value such as a display name only a message made here can hold.
// Whatever the value holds, the line stays one line.
TEST_F(ProblemLinesTest, EachProblemGivesItsLineWithTheValueOnOneLine) {
  const std::string folder = m_scratch.Path();
  const struct {
    const char* what;
    std::function<void(CSmtpMessage&)> set;
    std::string line;
  } cases[] = {
      {"subject", [](CSmtpMessage& m) { m.m_strSubject = "a\nBcc: x"; }, "件名に改行があります。"},
      {"address", [](CSmtpMessage& m) { m.m_strTo = std::string("b@x>\0\r\nc", 8); },
       "アドレス[b@x>   c]に使えない文字があります。"},
      {"display name", [](CSmtpMessage& m) { m.m_strSenderName = "Taro \"T\""; },
       "ヘッダー[Taro \"T\"]に使えない文字があります。"},
      {"content type",
       [](CSmtpMessage& m) { m.AddBody(CSmtpMsgPart(nullptr, "text/plain\r\nX-Evil: 1", "us-ascii")); },
       "ヘッダー[text/plain  X-Evil: 1]に使えない文字があります。"},
      {"attachment name", [](CSmtpMessage& m) { m.AddAttachment(NamedAttachment("a\r.txt", false)); },
       "添付ファイル名[a .txt]に使えない文字があります。"},
      {"attachment name to encode", [](CSmtpMessage& m) { m.AddAttachment(NamedAttachment("\xf0\x40.txt", true)); },
       "添付ファイル名[\xf0\x40.txt]に変換できない文字があるため送信しません。"},
      {"attachment unreadable", [&folder](CSmtpMessage& m) { m.AddAttachment(CSmtpAttachment(folder.c_str())); },
       "[" + folder + "]を読めません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSmtpMessage message;
    message.m_strSender = "a@example.com";
    message.m_strTo = "b@example.com";
    c.set(message);
    std::string detail;
    const SmtpMessageProblem problem = message.Check(detail);
    ASSERT_NE(problem, SmtpMessageProblem::kNone);
    m_status.Clear();
    ReportSmtpMessageProblem(g_dlgMsg, problem, detail);
    EXPECT_EQ(m_status.Messages(), Lines{c.line});
  }
  m_status.Clear();
  ReportSmtpMessageProblem(g_dlgMsg, SmtpMessageProblem::kNone, "");
  EXPECT_EQ(m_status.Messages(), Lines{});
}

}  // namespace
