// No secret is shown: a marker password, given every way a host can give one, appears in no status line, window line, log record, debug line or dial command.
//
// Each row hands the library the marker one way and runs a whole job with
// it against the private Dovecot (pop3s) and aiosmtpd (smtps, AUTH
// required), dialling first through a phone book whose commands record
// their arguments and environment; then every sink is searched for the
// marker and its base64 form (AUTH LOGIN's). A sink that captured nothing
// could not fail, so each also has to hold what it should.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/FaultSupport.h"
#include "codec/Base64.h"
#include "platform/HostPaths.h"
#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificates.h"

namespace {

using fault::Lines;

const std::string kMarker = "Marker-Pw-5e8b1d47-qq";

// The servers every row logs in to, with the marker as alice's password on
// both, and the file SendSMTPMailFile sends.
struct Servers {
  std::unique_ptr<CDovecotServer> pDovecot;
  std::unique_ptr<CSmtpTestServer> pSmtp;
  CTempDir scratch;

  std::string Pop() const { return "pop3s://localhost:" + std::to_string(pDovecot->TlsPort()); }
  std::string PopWithUserInfo() const {
    return "pop3s://alice:" + kMarker + "@localhost:" + std::to_string(pDovecot->TlsPort());
  }
  std::string Smtp() const { return "smtps://localhost:" + std::to_string(pSmtp->Port()); }
  std::string SmtpWithUserInfo() const {
    return "smtps://alice:" + kMarker + "@localhost:" + std::to_string(pSmtp->Port());
  }
  std::string File() const { return scratch.File("report.txt"); }
};

// One way a secret reaches the library, the job run with it, and what its
// window shows all the same (an address with its password replaced, or the
// refusal's line).
struct SecretRow {
  const char* pszName;
  void (*run)(const Servers& servers);
  const char* pszShown = "ダイアル中...[03-1]";
  bool bDials = true;  // false: refused before the dial
};

void PrintTo(const SecretRow& row, std::ostream* out) { *out << row.pszName; }

const SecretRow kRows[] = {
    {"ConnectPopServerPassword",
     [](const Servers& s) {
       ASSERT_EQ(ConnectPopServer(1, s.Pop().c_str(), "alice", kMarker.c_str()), 1) << s.pDovecot->Log();
       EXPECT_EQ(RecvPopCount(), 0);
       DisConnectPopServer();
     }},
    {"ConnectPopServerPasswordRefused",
     [](const Servers& s) {
       EXPECT_EQ(ConnectPopServer(1, s.Pop().c_str(), "alice", (kMarker + "x").c_str()), 0);
       DisConnectPopServer();
     }},
    {"PopAddressUserInfo",
     [](const Servers& s) {
       EXPECT_EQ(ConnectPopServer(1, s.PopWithUserInfo().c_str(), "alice", "other"), 0);
       DisConnectPopServer();
     },
     "ログイン[pop3s://alice:***@localhost:"},
    {"SetSmtpCredentials",
     [](const Servers& s) {
       SetSmtpCredentials("alice", kMarker.c_str());
       ASSERT_EQ(ConnectSmtpServer(1, s.Smtp().c_str()), 1) << s.pSmtp->Log();
       EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "subject", "text", ""), 1);
       DisConnectSmtpServer();
     }},
    {"SetSmtpCredentialsRefused",
     [](const Servers& s) {
       SetSmtpCredentials("alice", (kMarker + "x").c_str());
       EXPECT_EQ(ConnectSmtpServer(1, s.Smtp().c_str()), 0);
       DisConnectSmtpServer();
     }},
    {"SmtpAddressUserInfo",
     [](const Servers& s) {
       EXPECT_EQ(ConnectSmtpServer(1, s.SmtpWithUserInfo().c_str()), 0);
       DisConnectSmtpServer();
     },
     "ログイン[smtps://alice:***@localhost:"},
    {"SendSMTPMailFilePasswords",
     [](const Servers& s) {
       SetSmtpCredentials("alice", kMarker.c_str());
       EXPECT_EQ(SendSMTPMailFile(1, s.Smtp().c_str(), "a@example.com", "b@example.com", s.Pop().c_str(), "alice",
                                  kMarker.c_str(), "report", s.File().c_str()),
                 1)
           << s.pSmtp->Log() << s.pDovecot->Log();
     }},
    {"SendSMTPMailFileSmtpAddressUserInfo",
     [](const Servers& s) {
       EXPECT_EQ(SendSMTPMailFile(1, s.SmtpWithUserInfo().c_str(), "a@example.com", "b@example.com", "", "", "",
                                  "report", s.File().c_str()),
                 0);
     },
     "サーバーのアドレスが正しくありません", false},
    {"SendSMTPMailFilePopAddressUserInfo",
     [](const Servers& s) {
       SetSmtpCredentials("alice", kMarker.c_str());
       EXPECT_EQ(SendSMTPMailFile(1, s.Smtp().c_str(), "a@example.com", "b@example.com", s.PopWithUserInfo().c_str(),
                                  "alice", "other", "report", s.File().c_str()),
                 0);
     },
     "POP ログイン中...[pop3s://alice:***@localhost:"},
    {"SetOAuth2Token",
     [](const Servers& s) {
       SetSmtpCredentials("alice", "");
       SetOAuth2Token(kMarker.c_str());
       ASSERT_EQ(ConnectSmtpServer(1, s.Smtp().c_str()), 1) << s.pSmtp->Log();
       EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "subject", "text", ""), 1);
       DisConnectSmtpServer();
     }},
    {"SetOAuth2TokenRefused",
     [](const Servers& s) {
       SetSmtpCredentials("alice", "");
       SetOAuth2Token((kMarker + "x").c_str());
       EXPECT_EQ(ConnectSmtpServer(1, s.Smtp().c_str()), 0);
       DisConnectSmtpServer();
     },
     "OAuth2認証失敗[invalid_token]"},
    {"SetOAuth2TokenProvider",
     [](const Servers& s) {
       SetSmtpCredentials("alice", "");
       SetOAuth2Token("stale-token");
       SetOAuth2TokenProvider(
           [](char* token, int32_t capacity, void*) -> int32_t {
             if (static_cast<size_t>(capacity) <= kMarker.size()) return 0;
             kMarker.copy(token, kMarker.size());
             return static_cast<int32_t>(kMarker.size());
           },
           nullptr);
       ASSERT_EQ(ConnectSmtpServer(1, s.Smtp().c_str()), 1) << s.pSmtp->Log();
       DisConnectSmtpServer();
     }},
};

class SecretsShownNowhereTest : public fault::CJobTest, public ::testing::WithParamInterface<SecretRow> {
 protected:
  static void SetUpTestSuite() {
    const CTestCertificates& certs = CTestCertificates::Get();
    s_pServers = new Servers;
    s_pServers->pDovecot =
        std::make_unique<CDovecotServer>(CDovecotServer::TlsOptions{certs.strCert, certs.strKey, true});
    s_pServers->pDovecot->AddUser("alice", kMarker);
    CSmtpTestServer::Options options;
    options.strUser = "alice";
    options.strPassword = kMarker;
    options.bRequireAuth = true;
    options.strTlsCert = certs.strCert;
    options.strTlsKey = certs.strKey;
    options.bImplicitTls = true;
    options.strOAuth2Token = kMarker;
    s_pServers->pSmtp = std::make_unique<CSmtpTestServer>(options);
    std::ofstream(s_pServers->File(), std::ios::binary) << "the report\n";
  }
  static void TearDownTestSuite() {
    delete s_pServers;
    s_pServers = nullptr;
  }

  SecretsShownNowhereTest() {
    setenv("TARVEX_CA_FILE", CTestCertificates::Get().strCaFile.c_str(), 1);
    setenv("TARVEX_DEBUG", "1", 1);
    // The commands write their arguments and environment to the record;
    // the phone book's own password is no secret of the host's.
    const std::string command = "/bin/sh -c 'printf \"%s\\n\" \"$0\" \"$@\" >> \"$0\"; env >> \"$0\"' '" +
                                m_record + "' dial-argument";
    std::ofstream(m_book, std::ios::binary) << "[isp]\nLocalPhoneNumber=03-1\nUserName=taro\nPassword=book-pw\n"
                                            << "DialCommand=" << command << "\nHangUpCommand=" << command << "\n";
    setenv("TARVEX_PHONEBOOK", m_book.c_str(), 1);
  }
  ~SecretsShownNowhereTest() override {
    SetSmtpCredentials("", "");
    SetOAuth2TokenProvider(nullptr, nullptr);
    SetOAuth2Token("");
    unsetenv("TARVEX_PHONEBOOK");
    unsetenv("TARVEX_DEBUG");
    unsetenv("TARVEX_CA_FILE");
  }

  std::string LogText() const {
    Lines files;
    fault::ListFiles(Base() + "/MAILLOG", "", files);
    std::string text;
    for (const std::string& file : files) text += ReadFileOrEmpty(Base() + "/MAILLOG/" + file);
    return text;
  }

  static Servers* s_pServers;
  CTempDir m_dial;
  const std::string m_book = m_dial.File("phonebook.ini");
  const std::string m_record = m_dial.File("dial-record.txt");
};

Servers* SecretsShownNowhereTest::s_pServers = nullptr;

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_P(SecretsShownNowhereTest, NoSinkHoldsTheMarker) {
  std::string shownBase64;
  Codec::AppendBase64(shownBase64, kMarker);
  const std::vector<std::string> markers = {kMarker, shownBase64};

  ::testing::internal::CaptureStderr();
  GetParam().run(*s_pServers);
  Platform::DebugOutput("debug output is captured");
  const std::string debugText = ::testing::internal::GetCapturedStderr();

  // Each sink, and what it must hold to show that it was captured at all.
  const struct {
    const char* pszSink;
    std::string text;
    const char* pszHolds;
  } sinks[] = {
      {"status listener", Joined(m_status.Messages()), GetParam().pszShown},
      {"window", Joined(RecordingLog().events), GetParam().pszShown},
      {"MAILLOG", LogText(), GetParam().pszShown},
      {"debug output", debugText, "debug output is captured"},
      {"dial command", ReadFileOrEmpty(m_record), GetParam().bDials ? "TARVEX_DIAL_PASSWORD=book-pw" : ""},
  };
  for (const auto& sink : sinks) {
    SCOPED_TRACE(sink.pszSink);
    EXPECT_NE(sink.text.find(sink.pszHolds), std::string::npos) << sink.text;
    for (const std::string& marker : markers) EXPECT_EQ(sink.text.find(marker), std::string::npos) << sink.text;
  }
}

INSTANTIATE_TEST_SUITE_P(EverySecret, SecretsShownNowhereTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<SecretRow>& info) { return info.param.pszName; });

}  // namespace
