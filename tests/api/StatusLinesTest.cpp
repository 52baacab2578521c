// The table of status lines against README.md, and the line each outcome of a
// POP3 login gives through ConnectPopServer on in-memory transcripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/Globals.h"
#include "api/StatusLines.h"
#include "codec/Cp932Unicode.h"
#include "net/MemoryChannel.h"
#include "platform/TlsSession.h"
#include "pop3/PopClient.h"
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
                  {"POPユーザーエラー", "失敗"}},
        LoginCase{"PasswordRefused", "mail.example",
                  Greeted({{"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "-ERR bad\r\n"}}),
                  {"POPパスワードエラー", "失敗"}},
        // A cancel has said so itself; the close it asked for follows the call.
        LoginCase{"Cancelled", "mail.example", {}, {"キャンセル[DisConnectPopServer]", "失敗", "終了..."}, false,
                  false, true},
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

}  // namespace
