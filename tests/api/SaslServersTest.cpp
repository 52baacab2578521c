// POP3 SASL against the private Dovecot over each secure scheme: SCRAM-SHA-256
// logs in (the server proves it knows the password), a wrong password is
// refused at once with the documented line and the server's reason, and a
// plaintext connection still logs in with USER/PASS alone; tokens through
// Dovecot's oauth2 passdb and an introspection endpoint of the test's own
// (an expired token, a wrong user, a refresh by the provider). SMTP against
// aiosmtpd with SCRAM-SHA-256 (also a server signature that proves nothing)
// and the OAuth 2.0 mechanisms (a refused token, a refresh by the provider).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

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

const char* const kFreshToken = "good-token";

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

// The token introspection endpoint Dovecot's oauth2 passdb asks (POST
// "token=..."): one token is alice's, every other one is not active.
class CIntrospection {
 public:
  explicit CIntrospection(std::string good) : m_strGood(std::move(good)) {
    m_nListener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_nListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_nListener, 8);
    socklen_t length = sizeof address;
    getsockname(m_nListener, reinterpret_cast<sockaddr*>(&address), &length);
    m_nPort = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CIntrospection() {
    shutdown(m_nListener, SHUT_RDWR);
    close(m_nListener);
    m_thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort) + "/introspect"; }
  int Asked() const { return m_nAsked; }

 private:
  void Serve() {
    for (;;) {
      const int peer = accept(m_nListener, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char buffer[4096];
      for (;;) {
        const size_t head = request.find("\r\n\r\n");
        if (head != std::string::npos) {
          const size_t at = request.find("Content-Length: ");
          const size_t body = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
          if (request.size() >= head + 4 + body) break;
        }
        const ssize_t got = read(peer, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      ++m_nAsked;
      const bool bGood = request.find("token=" + m_strGood) != std::string::npos;
      const std::string json = bGood ? R"({"active":true,"username":"alice"})" : R"({"active":false})";
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
      (void)!write(peer, reply.data(), reply.size());
      close(peer);
    }
  }

  std::string m_strGood;
  int m_nListener = -1;
  int m_nPort = 0;
  std::atomic<int> m_nAsked{0};
  std::thread m_thread;
};

int32_t TARVEX_CALLBACK FreshToken(char* token, int32_t capacity, void* calls);

TEST_F(SaslServersTest, TokensOverEachSecureScheme) {
  CIntrospection introspection("good-token");
  CDovecotServer dovecot(CDovecotServer::TlsOptions{m_certs.strCert, m_certs.strKey, true}, introspection.Url());
  dovecot.AddUser("alice", "unused-password");
  const std::string addresses[] = {"pop3s://127.0.0.1:" + std::to_string(dovecot.TlsPort()),
                                   "pop3+starttls://localhost:" + std::to_string(dovecot.Port())};
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    SetOAuth2Token("good-token");
    ASSERT_EQ(ConnectPopServer(0, address.c_str(), "alice", ""), 1) << dovecot.Log();
    EXPECT_EQ(RecvPopCount(), 0);
    EXPECT_EQ(DisConnectPopServer(), 1);

    // An expired token, no provider: refused with the server's status.
    SetOAuth2Token("expired-token");
    m_status.Clear();
    EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", ""), 0);
    const Lines refused = m_status.Messages();
    ASSERT_GE(refused.size(), 2u) << dovecot.Log();
    EXPECT_EQ(refused[1], "OAuth2認証失敗[invalid_token]");
    EXPECT_EQ(DisConnectPopServer(), 1);

    // A wrong user with the good token.
    SetOAuth2Token("good-token");
    m_status.Clear();
    EXPECT_EQ(ConnectPopServer(0, address.c_str(), "mallory", ""), 0);
    EXPECT_EQ(m_status.Messages().at(1).rfind("OAuth2認証失敗[", 0), 0u) << m_status.Messages().at(1);
    EXPECT_EQ(DisConnectPopServer(), 1);
  }
  // A refresh through the provider, once.
  int calls = 0;
  SetOAuth2Token("expired-token");
  SetOAuth2TokenProvider(&FreshToken, &calls);
  EXPECT_EQ(ConnectPopServer(0, addresses[0].c_str(), "alice", ""), 1) << dovecot.Log();
  EXPECT_EQ(DisConnectPopServer(), 1);
  EXPECT_EQ(calls, 1);
  SetOAuth2Token(nullptr);
  SetOAuth2TokenProvider(nullptr, nullptr);
  const std::string log = dovecot.Log();
  EXPECT_EQ(Count(log, "Login: user=<alice>, method=OAUTHBEARER"), 3u) << log;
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

// A provider that counts its calls: "tok-1" for aiosmtpd, "good-token" for
// the introspection endpoint, one token for both.
int32_t TARVEX_CALLBACK FreshToken(char* token, int32_t capacity, void* calls) {
  ++*static_cast<int*>(calls);
  const std::string fresh = kFreshToken;
  if (static_cast<int32_t>(fresh.size()) >= capacity) return 0;
  fresh.copy(token, fresh.size());
  return static_cast<int32_t>(fresh.size());
}

TEST_F(SaslSmtpTest, TokenAcceptedRefusedAndRefreshed) {
  CSmtpTestServer::Options options = TlsOptions();
  options.strOAuth2Token = kFreshToken;
  CSmtpTestServer server(options);
  SetSmtpCredentials("alice", "");
  SetOAuth2Token(kFreshToken);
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
