// POP3 SASL against the private Dovecot over each secure scheme: SCRAM-SHA-256
// logs in (the server proves it knows the password), a wrong password is
// refused at once with the specified line and the server's reason, and a
// plaintext connection still logs in with USER/PASS alone. SMTP against
// aiosmtpd with SCRAM-SHA-256 (also a server signature that proves nothing)
// and the OAuth 2.0 mechanisms (a refused token, a refresh by the provider).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FaultSupport.h"
#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificates.h"
#include "tarvex.h"

namespace {

using fault::Lines;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SaslServersTest : public fault::CJobTest {
 protected:
  SaslServersTest() : m_certs(CTestCertificates::Get()) { setenv("TARVEX_CA_FILE", m_certs.strCaFile.c_str(), 1); }
  ~SaslServersTest() override { unsetenv("TARVEX_CA_FILE"); }

  const CTestCertificates& m_certs;
};

TEST_F(SaslServersTest, ScramOverEachSecureScheme) {
  CDovecotServer dovecot(CDovecotServer::TlsOptions{m_certs.strCert, m_certs.strKey, false});
  dovecot.AddUser("alice", "pa55-Secret!");
  const std::string addresses[] = {"pop3s://127.0.0.1:" + std::to_string(dovecot.TlsPort()),
                                   "pop3+starttls://localhost:" + std::to_string(dovecot.Port())};
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    ASSERT_EQ(ConnectPopServer(0, address.c_str(), "alice", "pa55-Secret!"), 1) << dovecot.Log();
    EXPECT_EQ(RecvPopCount(), 0);
    EXPECT_EQ(DisConnectPopServer(), 1);

    m_status.Clear();
    EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", "wrong"), 0);
    EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", "POPパスワードエラー",
                                          "POP認証失敗[-ERR [AUTH] Authentication failed.]", "失敗"}));
    EXPECT_EQ(DisConnectPopServer(), 1);
  }
  const std::string log = dovecot.Log();
  EXPECT_EQ(Count(log, "Login: user=<alice>, method=SCRAM-SHA-256"), 2u) << log;
  // A wrong password: SCRAM refused with a plain -ERR, PLAIN tried once more
  // (Dovecot may write the last connection's record only later).
  EXPECT_GE(Count(log, "auth failed, 2 attempts"), 1u) << log;
  EXPECT_EQ(Count(log, "auth failed, 3 attempts"), 0u) << log;

  // Plaintext: USER/PASS as ever (Dovecot logs it as PLAIN).
  const std::string plain = "127.0.0.1:" + std::to_string(dovecot.Port());
  ASSERT_EQ(ConnectPopServer(0, plain.c_str(), "alice", "pa55-Secret!"), 1) << dovecot.Log();
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(Count(dovecot.Log(), "Login: user=<alice>, method=PLAIN"), 1u) << dovecot.Log();
}

class SaslSmtpTest : public SaslServersTest {
 protected:
  ~SaslSmtpTest() override {
    SetSmtpCredentials("", "");
    SetOAuth2Token(nullptr);
    SetOAuth2TokenProvider(nullptr, nullptr);
  }
  CSmtpTestServer::Options TlsOptions() const {
    CSmtpTestServer::Options options;
    options.strUser = "alice";
    options.strPassword = "right";
    options.strTlsCert = m_certs.strCert;
    options.strTlsKey = m_certs.strKey;
    options.bImplicitTls = true;
    return options;
  }
  // Connects and sends one mail; 1 when it went.
  int32_t Send(const CSmtpTestServer& server) {
    m_strAddress = "smtps://localhost:" + std::to_string(server.Port());
    m_status.Clear();
    int32_t sent = 0;
    if (ConnectSmtpServer(0, m_strAddress.c_str()) == 1) sent = SendSmtpMail("a@example.com", "b@example.com", "s", "b", "");
    DisConnectSmtpServer();
    return sent;
  }
  std::string m_strAddress;
};

TEST_F(SaslSmtpTest, ScramProvenOrRefused) {
  CSmtpTestServer::Options options = TlsOptions();
  options.bScram = true;
  CSmtpTestServer server(options);
  SetSmtpCredentials("alice", "right");
  ASSERT_EQ(Send(server), 1) << server.Log();
  ASSERT_EQ(server.ReceivedCount(), 1u);
  EXPECT_EQ(server.Received()[0].strMechanism, "SCRAM-SHA-256");

  options.bScramBadSignature = true;
  CSmtpTestServer unproven(options);
  EXPECT_EQ(Send(unproven), 0);
  EXPECT_EQ(m_status.Messages()[1], "サーバーがパスワードを確認できませんでした");
  EXPECT_EQ(unproven.ReceivedCount(), 0u);
}

int32_t TARVEX_CALLBACK FreshToken(char* token, int32_t capacity, void* calls) {
  ++*static_cast<int*>(calls);
  const std::string fresh = "tok-1";
  if (static_cast<int32_t>(fresh.size()) >= capacity) return 0;
  fresh.copy(token, fresh.size());
  return static_cast<int32_t>(fresh.size());
}

TEST_F(SaslSmtpTest, TokenAcceptedRefusedAndRefreshed) {
  CSmtpTestServer::Options options = TlsOptions();
  options.strOAuth2Token = "tok-1";
  CSmtpTestServer server(options);
  SetSmtpCredentials("alice", "");
  SetOAuth2Token("tok-1");
  ASSERT_EQ(Send(server), 1) << server.Log();
  EXPECT_EQ(server.Received()[0].strMechanism, "OAUTHBEARER");

  SetOAuth2Token("expired");
  EXPECT_EQ(Send(server), 0);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + m_strAddress + "]...", "OAuth2認証失敗[invalid_token]", "終了..."}));

  int calls = 0;
  SetOAuth2TokenProvider(&FreshToken, &calls);
  EXPECT_EQ(Send(server), 1) << server.Log();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(server.ReceivedCount(), 2u);
}

}  // namespace
