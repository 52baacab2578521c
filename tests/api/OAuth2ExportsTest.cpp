// SetOAuth2Token and SetOAuth2TokenProvider through ConnectPopServer and
// ConnectSmtpServer on transcripts: the refusals before anything is sent,
// the line of a refused token, the provider asked once (and a call of the
// library from it refused), and a cleared token leaving the login as before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api/Globals.h"
#include "codec/Base64.h"
#include "net/MemoryChannel.h"
#include "platform/HostPaths.h"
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
using Steps = std::vector<CMemoryChannel::Step>;

std::string B64(std::string_view text) {
  std::string out;
  Codec::AppendBase64(out, text);
  return out;
}

// The client's whole OAUTHBEARER line for user "u", so it fits only logins with that name. For
// "tok" the encoded text is "n,a=u,", byte 1, "auth=Bearer tok" and byte 1 twice. The literal is
// split after \x01 because the "a" of "auth" would otherwise be read as another hex digit of the
// escape.
std::string Bearer(const std::string& token) {
  return "AUTH OAUTHBEARER " + B64("n,a=u,\x01" "auth=Bearer " + token + "\x01\x01") + "\r\n";
}

const std::string kCapa = "+OK\r\nSASL OAUTHBEARER PLAIN\r\n.\r\n";
// A refused token is not answered with an error at once: the server sends a continuation with its
// reason as JSON in Base64. The client must reply "AQ==", the Base64 of byte 1, and only then
// comes the final error.
const std::string kRefusal = "+ " + B64(R"({"status":"invalid_token"})") + "\r\n";

// Hands out one transcript.
class CTranscripts final : public IChannelConnector {
 public:
  // A read that finds nothing moves the test clock on (to its time-out).
  explicit CTranscripts(Steps steps) {
    m_channels.push_back(std::make_unique<CMemoryChannel>(std::move(steps)));
    // The clock is looked up through the static pointer when a read waits, so the fixture sets
    // s_pClock before a test body runs.
    m_channels.back()->m_onWait = [](uint32_t ms) { s_pClock->Advance(ms); };
  }
  static inline CFakeClock* s_pClock = nullptr;
  // Every attempt is counted, so m_nConnects == 0 proves that nothing was opened. The single
  // channel is handed over to the caller; a second Connect gets null, which means that all the
  // steps of a transcript share one connection.
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override {
    ++m_nConnects;
    if (m_channels.empty()) return nullptr;
    std::unique_ptr<IChannel> channel = std::move(m_channels.front());
    m_channels.erase(m_channels.begin());
    return channel;
  }
  int m_nConnects = 0;

 private:
  std::vector<std::unique_ptr<CMemoryChannel>> m_channels;
};

struct ProviderState {
  const char* token = "new";
  int32_t result = -1;  // what to return; -1: the token's length
  int calls = 0;
  int32_t capacity = 0;
  // Starts at a value the refused call cannot give, so the 0 expected later shows that the nested
  // call was really made.
  int32_t nestedCount = -2;
};

// The token is copied without a terminating NUL; the returned length tells the library how much to
// take. The context must point to a ProviderState that is alive during the login.
int32_t TARVEX_CALLBACK Provide(char* token, int32_t capacity, void* context) {
  auto& state = *static_cast<ProviderState*>(context);
  ++state.calls;
  state.capacity = capacity;
  // The library is in a job: a call of it from here is refused.
  state.nestedCount = RecvPopCount();
  const std::string text = state.token;
  std::copy(text.begin(), text.end(), token);
  // The buffer holds the token whatever is returned, so in the cases with result 0 or 16384 it is
  // the return value alone that makes the library turn it down.
  return state.result >= 0 ? state.result : static_cast<int32_t>(text.size());
}

class OAuth2ExportsTest : public ::testing::Test {
 protected:
  OAuth2ExportsTest() : m_home(true), m_clock(2024, 4, 1, 9, 0, 0) {
    g_dlgMsg.SetBackendFactoryForTesting(&MakeRecordingBackend);
    // The transcripts are not encrypted, and without this setting a token is refused before the
    // connection is opened.
    setenv("TARVEX_ALLOW_PLAINTEXT_AUTH", "1", 1);
    CTranscripts::s_pClock = &m_clock;
  }
  // The exports work on globals that outlive the test, so the token, provider, credentials and
  // window are all reset here. The connectors were objects local to the test bodies, so they are
  // taken out as well.
  ~OAuth2ExportsTest() override {
    CTranscripts::s_pClock = nullptr;
    SetOAuth2Token(nullptr);
    SetOAuth2TokenProvider(nullptr, nullptr);
    SetSmtpCredentials("", "");
    g_popClient.Quit();
    g_popClient.SetConnector(nullptr);
    g_smtpSession.Close();
    g_smtpSession.SetConnector(nullptr);
    g_dlgMsg.DestroyWindow();
    g_dlgMsg.SetBackendFactoryForTesting(nullptr);
    unsetenv("TARVEX_ALLOW_PLAINTEXT_AUTH");
  }

  // Runs one login and its close, and returns the status lines of both without the login line. The
  // login's result goes to m_nConnected, since the close would otherwise hide it.
  Lines Connect(CTranscripts& server, const char* user = "u") {
    g_popClient.SetConnector(&server);
    m_status.Clear();
    m_nConnected = ConnectPopServer(0, "mail.example", user, "p");
    // 1 after a refused login as well, because the window is open either way.
    EXPECT_EQ(DisConnectPopServer(), 1);
    Lines lines = m_status.Messages();
    if (!lines.empty()) lines.erase(lines.begin());  // "ログイン[mail.example]..."
    return lines;
  }

  CTempDir m_home;
  CFakeClock m_clock;
  CStatusCapture m_status;
  int32_t m_nConnected = -1;
};

TEST_F(OAuth2ExportsTest, RefusedBeforeAnythingIsSent) {
  SetOAuth2Token("tok");
  {
    unsetenv("TARVEX_ALLOW_PLAINTEXT_AUTH");
    CTranscripts server(Steps{{"", "+OK ready\r\n"}});
    EXPECT_EQ(Connect(server), (Lines{"OAuth2トークンは暗号化された接続でのみ送ります", "失敗", "終了..."}));
    EXPECT_EQ(server.m_nConnects, 0);
    // Allowed again, so that the missing user name is the only reason left for the next refusal.
    setenv("TARVEX_ALLOW_PLAINTEXT_AUTH", "1", 1);
  }
  CTranscripts server(Steps{{"", "+OK ready\r\n"}});
  EXPECT_EQ(Connect(server, ""), (Lines{"OAuth2認証にはユーザー名が必要です", "失敗", "終了..."}));
  EXPECT_EQ(server.m_nConnects, 0);
  EXPECT_EQ(m_nConnected, 0);
}

TEST_F(OAuth2ExportsTest, TokenLogsInAndRefusalNamesTheStatus) {
  SetOAuth2Token("tok");
  CTranscripts accepted(Steps{{"", "+OK ready\r\n"}, {"capa\r\n", kCapa}, {Bearer("tok"), "+OK in\r\n"}, {"quit\r\n", "+OK\r\n"}});
  // The transcript has no USER or PASS: with a token set, the password "p" is not sent.
  EXPECT_EQ(Connect(accepted), (Lines{"終了..."}));
  EXPECT_EQ(m_nConnected, 1);

  CTranscripts refused(Steps{{"", "+OK ready\r\n"},
                         {"capa\r\n", kCapa},
                         {Bearer("tok"), kRefusal},
                         {"AQ==\r\n", "-ERR [AUTH] failed\r\n"}});
  // The name in the brackets is the status field of the JSON in kRefusal. With no provider set
  // there is no second try.
  EXPECT_EQ(Connect(refused), (Lines{"OAuth2認証失敗[invalid_token]", "失敗", "終了..."}));
  EXPECT_EQ(m_nConnected, 0);

  // The server offers only PLAIN. The transcript ends after CAPA, as neither the token nor the
  // password is sent in its place.
  CTranscripts notOffered(Steps{{"", "+OK ready\r\n"}, {"capa\r\n", "+OK\r\nSASL PLAIN\r\n.\r\n"}});
  EXPECT_EQ(Connect(notOffered), (Lines{"サーバーがOAuth2認証に対応していません", "失敗", "終了..."}));

  // Cleared: USER and PASS as before, no CAPA.
  SetOAuth2Token("");
  CTranscripts password(Steps{{"", "+OK ready\r\n"}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "+OK\r\n"}, {"quit\r\n", "+OK\r\n"}});
  EXPECT_EQ(Connect(password), (Lines{"終了..."}));
  EXPECT_EQ(m_nConnected, 1);
}

TEST_F(OAuth2ExportsTest, ProviderAskedOnceAfterARefusal) {
  // The second CAPA and AUTH follow with no new greeting, so the retry runs on the same
  // connection. The first four steps alone are the refusal without a retry, and the cases below
  // cut the list there.
  const Steps refusedThenRetried{{"", "+OK ready\r\n"},
                                 {"capa\r\n", kCapa},
                                 {Bearer("old"), kRefusal},
                                 {"AQ==\r\n", "-ERR failed\r\n"},
                                 {"capa\r\n", kCapa},
                                 {Bearer("new"), "+OK in\r\n"},
                                 {"quit\r\n", "+OK\r\n"}};
  const struct {
    const char* name;
    int32_t result;
    Steps steps;
    // The line of the refused nested call comes first, as the provider is asked before the login
    // is reported as failed. After a successful retry the first refusal is not shown at all.
    Lines lines;
  } cases[] = {
      {"new token", -1, refusedThenRetried, {"呼び出し拒否[RecvPopCount: 処理の途中です]", "終了..."}},
      {"none", 0, {refusedThenRetried.begin(), refusedThenRetried.begin() + 4},
       {"呼び出し拒否[RecvPopCount: 処理の途中です]", "OAuth2認証失敗[invalid_token]", "失敗", "終了..."}},
      {"too long", 16384, {refusedThenRetried.begin(), refusedThenRetried.begin() + 4},
       {"呼び出し拒否[RecvPopCount: 処理の途中です]", "OAuth2認証失敗[invalid_token]", "失敗", "終了..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderState state;
    state.result = c.result;
    // Set anew in each round, because a successful retry replaces the stored token with "new".
    SetOAuth2Token("old");
    SetOAuth2TokenProvider(&Provide, &state);
    CTranscripts server(c.steps);
    EXPECT_EQ(Connect(server), c.lines);
    EXPECT_EQ(state.calls, 1);
    EXPECT_GE(state.capacity, 8192);
    EXPECT_EQ(state.nestedCount, 0);
  }
  // The new token stays for later logins; a first login never asks.
  ProviderState state;
  SetOAuth2Token("old");
  SetOAuth2TokenProvider(&Provide, &state);
  CTranscripts first(refusedThenRetried);
  Connect(first);
  CTranscripts again(Steps{{"", "+OK ready\r\n"}, {"capa\r\n", kCapa}, {Bearer("new"), "+OK in\r\n"}, {"quit\r\n", "+OK\r\n"}});
  EXPECT_EQ(Connect(again), (Lines{"終了..."}));
  // Still the one call from the first login: the second sent "new" straight away and was accepted.
  EXPECT_EQ(state.calls, 1);
}

TEST_F(OAuth2ExportsTest, SmtpTokenAndItsRefusal) {
  // The greeting carries this computer's name, so the expected line is built at run time.
  const std::string hello = "EHLO " + Platform::GetComputerName() + "\r\n";
  SetOAuth2Token("tok");
  // ConnectSmtpServer takes no user, so the name for the token comes from here; the password may
  // be empty.
  SetSmtpCredentials("u", "");
  CTranscripts server(Steps{{"", "220 hi\r\n"},
                        {hello, "250-test\r\n250 AUTH OAUTHBEARER\r\n"},
                        {Bearer("tok"), "334 " + B64(R"({"status":"invalid_token"})") + "\r\n"},
                        {"AQ==\r\n", "535 5.7.8 no\r\n"},
                        {"QUIT\r\n", "221 bye\r\n"}});
  g_smtpSession.SetConnector(&server);
  m_status.Clear();
  EXPECT_EQ(ConnectSmtpServer(0, "mail.example"), 0);
  // Unlike the POP login, no "失敗" line follows the reason.
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[mail.example]...", "OAuth2認証失敗[invalid_token]"}));
  EXPECT_EQ(DisConnectSmtpServer(), 1);

  // No SMTP user for the token: refused before anything is sent.
  SetSmtpCredentials("", "");
  // No step is needed, as the connector must not be called.
  CTranscripts unused(Steps{});
  g_smtpSession.SetConnector(&unused);
  m_status.Clear();
  EXPECT_EQ(ConnectSmtpServer(0, "mail.example"), 0);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[mail.example]...", "OAuth2認証にはユーザー名が必要です"}));
  EXPECT_EQ(unused.m_nConnects, 0);
  EXPECT_EQ(DisConnectSmtpServer(), 1);
}

}  // namespace
