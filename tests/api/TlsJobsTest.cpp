// The exports over TLS: every job over each secure scheme against the
// private Dovecot (ssl = required, so nothing could have gone in plaintext)
// and aiosmtpd (AUTH only over TLS), certificates that must be refused, and
// scripted servers for what real ones do not do (no STLS/STARTTLS, a reply
// injected before the handshake, a handshake cut or left unanswered). Every
// failure is 0 and its status line, at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "api/ConnectionState.h"
#include "net/ScaledClock.h"
#include "platform/HostPaths.h"
#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificates.h"

namespace {

using fault::CStopwatch;
using fault::Lines;

const char* const kPassword = "pa55-Secret!";

// An environment variable set for the object's lifetime.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, const std::string& value) : m_strName(name) {
    const char* old = std::getenv(name);
    m_bHad = old != nullptr;
    if (old != nullptr) m_strOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~CScopedEnv() {
    if (m_bHad) {
      setenv(m_strName.c_str(), m_strOld.c_str(), 1);
    } else {
      unsetenv(m_strName.c_str());
    }
  }

 private:
  std::string m_strName;
  std::string m_strOld;
  bool m_bHad = false;
};

class TlsJobTest : public fault::CJobTest {
 protected:
  TlsJobTest() : m_certs(CTestCertificates::Get()), m_caFile("TARVEX_CA_FILE", m_certs.strCaFile) {}
  ~TlsJobTest() override {
    SetSmtpCredentials("", "");
    g_smtpSession.SetTimeoutMs(30000);
  }

  // No status line and no log record holds the password.
  void ExpectPasswordNowhere() {
    for (const std::string& line : m_status.Messages()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_FALSE(LogMentions(kPassword));
  }

  const CTestCertificates& m_certs;
  CScopedEnv m_caFile;
};

std::string At(const std::string& scheme, const std::string& host, int port) {
  return scheme + "://" + host + ":" + std::to_string(port);
}

TEST_F(TlsJobTest, ReceivingJobsOverEachSecureScheme) {
  CDovecotServer dovecot(CDovecotServer::TlsOptions{m_certs.strCert, m_certs.strKey, true});
  dovecot.AddUser("alice", "secret");
  // The certificate names the address and the name.
  const std::vector<std::string> addresses = {At("pop3s", "127.0.0.1", dovecot.TlsPort()),
                                              At("pop3+starttls", "localhost", dovecot.Port())};
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    dovecot.Deliver("alice", "Subject: first\n\nover tls\n");
    dovecot.Deliver("alice",
                    "Subject: second\nMIME-Version: 1.0\nContent-Type: application/octet-stream; name=\"a.bin\"\n"
                    "Content-Transfer-Encoding: base64\n\nAAECAw==\n");
    m_status.Clear();
    ASSERT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 1) << dovecot.Log();
    EXPECT_EQ(RecvPopCount(), 2);
    EXPECT_EQ(TakeText(RecvPopSubject(1)), "first");
    EXPECT_NE(TakeText(RecvPopMail(1)).find("over tls"), std::string::npos);
    EXPECT_FALSE(TakeText(RecvPopMailFile(2)).empty());
    EXPECT_EQ(DelPopMail(1), 1);
    EXPECT_EQ(DelPopMail(2), 1);
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_EQ(LastTitle(), "成功");
    EXPECT_EQ(dovecot.MessageCount("alice"), 0u);
  }
  // The server saw both logins arrive over TLS.
  const std::string log = dovecot.Log();
  size_t tlsLogins = 0;
  for (size_t at = log.find("Login: user=<alice>"); at != std::string::npos; at = log.find("Login: user=<alice>", at + 1)) {
    if (log.substr(at, log.find('\n', at) - at).find(", TLS") != std::string::npos) ++tlsLogins;
  }
  EXPECT_EQ(tlsLogins, 2u) << log;
}

TEST_F(TlsJobTest, SendingJobsOverEachSecureSchemeLogIn) {
  CTempDir scratch;
  const std::string attachment = scratch.File("note.txt");
  {
    FILE* f = std::fopen(attachment.c_str(), "wb");
    std::fputs("attached\n", f);
    std::fclose(f);
  }
  struct Case {
    bool bImplicit;
    bool bLoginOnly;
    const char* mechanism;
  } cases[] = {{true, false, "PLAIN"}, {false, false, "PLAIN"}, {false, true, "LOGIN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bImplicit ? "smtps " : "starttls ") + c.mechanism);
    CSmtpTestServer::Options options;
    options.strUser = "alice";
    options.strPassword = kPassword;
    options.bRequireAuth = true;
    options.strTlsCert = m_certs.strCert;
    options.strTlsKey = m_certs.strKey;
    options.bImplicitTls = c.bImplicit;
    options.bLoginOnly = c.bLoginOnly;
    options.bUsualPrompts = true;
    CSmtpTestServer server(options);
    const std::string address = At(c.bImplicit ? "smtps" : "smtp+starttls", "localhost", server.Port());
    SetSmtpCredentials("alice", kPassword);
    m_status.Clear();
    ASSERT_EQ(ConnectSmtpServer(0, address.c_str()), 1) << server.Log();
    EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "件名", "本文", attachment.c_str()), 1);
    EXPECT_EQ(DisConnectSmtpServer(), 1);
    const std::vector<SmtpReceivedMail> mails = server.Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].strLogin, "alice");
    EXPECT_EQ(mails[0].strMechanism, c.mechanism);
    EXPECT_NE(mails[0].strMessage.find("note.txt"), std::string::npos);
    ExpectPasswordNowhere();
  }
}

TEST_F(TlsJobTest, SendFileWithPopBeforeSmtpOverTls) {
  CDovecotServer dovecot(CDovecotServer::TlsOptions{m_certs.strCert, m_certs.strKey, true});
  dovecot.AddUser("alice", "secret");
  CSmtpTestServer::Options options;
  options.strTlsCert = m_certs.strCert;
  options.strTlsKey = m_certs.strKey;
  CSmtpTestServer server(options);
  CTempDir scratch;
  const std::string file = scratch.File("report.txt");
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("the report\n", f);
    std::fclose(f);
  }
  const std::string smtp = At("smtp+starttls", "127.0.0.1", server.Port());
  const std::string pop = At("pop3s", "127.0.0.1", dovecot.TlsPort());
  ASSERT_EQ(SendSMTPMailFile(0, smtp.c_str(), "a@example.com", "b@example.com", pop.c_str(), "alice", "secret",
                             "report", file.c_str()),
            1)
      << server.Log() << dovecot.Log();
  EXPECT_EQ(server.ReceivedCount(), 1u);
  const std::string log = dovecot.Log();
  const size_t login = log.find("Login: user=<alice>");
  ASSERT_NE(login, std::string::npos) << log;
  EXPECT_NE(log.substr(login, log.find('\n', login) - login).find(", TLS"), std::string::npos) << log;
}

// Certificates the client must refuse, over both protocols, each with its
// reason in the status line and without waiting for anything.
TEST_F(TlsJobTest, CertificatesThatMustBeRefused) {
  const struct {
    const char* name;
    std::string strCert;
    std::string strCaFile;
    const char* host;
    const char* reason;
  } cases[] = {
      {"unknown authority", m_certs.strCert, m_certs.strOtherCaFile, "localhost", "証明書を確認できません"},
      {"another host's", m_certs.strWrongHostCert, m_certs.strCaFile, "localhost", "証明書のホスト名が違います"},
      {"address not in it", m_certs.strWrongHostCert, m_certs.strCaFile, "127.0.0.1",
       "証明書のホスト名が違います"},
      {"expired", m_certs.strExpiredCert, m_certs.strCaFile, "localhost", "証明書の有効期限外です"},
      {"CA file unreadable", m_certs.strCert, "/nonexistent/ca.pem", "localhost", "CAファイルを読めません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CScopedEnv ca("TARVEX_CA_FILE", c.strCaFile);
    const std::string failure = std::string("TLS接続失敗[") + c.reason + "]";
    CDovecotServer dovecot(CDovecotServer::TlsOptions{c.strCert, m_certs.strKey, false});
    dovecot.AddUser("alice", "secret");
    for (const std::string& address :
         {At("pop3s", c.host, dovecot.TlsPort()), At("pop3+starttls", c.host, dovecot.Port())}) {
      SCOPED_TRACE(address);
      m_status.Clear();
      CStopwatch watch;
      EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 0);
      EXPECT_LT(watch.Seconds(), 3.0);
      EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", failure, "失敗"}));
      DisConnectPopServer();
    }
    CSmtpTestServer::Options options;
    options.strTlsCert = c.strCert;
    options.strTlsKey = m_certs.strKey;
    for (bool implicit : {true, false}) {
      options.bImplicitTls = implicit;
      CSmtpTestServer server(options);
      const std::string address = At(implicit ? "smtps" : "smtp+starttls", c.host, server.Port());
      SCOPED_TRACE(address);
      m_status.Clear();
      CStopwatch watch;
      EXPECT_EQ(ConnectSmtpServer(0, address.c_str()), 0);
      EXPECT_LT(watch.Seconds(), 3.0);
      EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", failure}));
      DisConnectSmtpServer();
      EXPECT_EQ(server.ReceivedCount(), 0u);
    }
  }
}

// Servers that break the switch to TLS. None of them ever sees a user name.
TEST_F(TlsJobTest, PopSwitchesThatFail) {
  // A partial handshake record, after the client's greeting has gone out.
  const std::string partialRecord("\x16\x03\x03\x00\x40\x02\x00\x00", 8);
  const struct {
    const char* name;
    const char* scheme;
    std::vector<std::string> script;  // server steps: "<line" expects, ">text" sends, "." closes
    const char* reason;
  } cases[] = {
      {"STLS refused", "pop3+starttls", {">+OK ready\r\n", "<stls", ">-ERR not here\r\n"},
       "サーバーが暗号化に対応していません"},
      {"reply injected", "pop3+starttls", {">+OK ready\r\n", "<stls", ">+OK begin\r\n+OK user accepted\r\n"},
       "暗号化の前に不正な応答を受信しました"},
      {"closed after STLS", "pop3+starttls", {">+OK ready\r\n", "<stls", "."}, "接続が切れました"},
      {"plaintext on the TLS port", "pop3s", {">+OK ready\r\n"}, "ハンドシェイク失敗"},
      {"handshake cut", "pop3s", {"~", ">" + partialRecord, "."}, "接続が切れました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedServer server;
    for (const std::string& step : c.script) {
      if (step == ".") {
        server.Close();
      } else if (step == "~") {
        server.Sleep(200);
      } else if (step[0] == '<') {
        server.ExpectLine(step.substr(1));
      } else {
        server.Send(step.substr(1));
      }
    }
    server.Hang();
    server.Start();
    const std::string address = At(c.scheme, "127.0.0.1", server.Port());
    m_status.Clear();
    CStopwatch watch;
    EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 0);
    EXPECT_LT(watch.Seconds(), 3.0);
    EXPECT_EQ(m_status.Messages(),
              (Lines{"ログイン[" + address + "]...", std::string("TLS接続失敗[") + c.reason + "]", "失敗"}));
    DisConnectPopServer();
    for (const std::string& line : server.Lines()) EXPECT_EQ(line.find("alice"), std::string::npos);
  }
}

TEST_F(TlsJobTest, SilentPopServerDuringTheHandshakeTimesOut) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  // 30 s of the connection deadline pass in a fraction of a second.
  CScaledClock clock(200);
  const std::string address = At("pop3s", "127.0.0.1", server.Port());
  m_status.Clear();
  CStopwatch watch;
  EXPECT_EQ(ConnectPopServer(0, address.c_str(), "alice", "secret"), 0);
  EXPECT_LT(watch.Seconds(), 3.0);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", "TLS接続失敗[応答がありません]", "失敗"}));
  DisConnectPopServer();
}

TEST_F(TlsJobTest, SmtpSwitchesThatFail) {
  const std::string hello = "EHLO " + Platform::GetComputerName();
  // A partial handshake record, after the client's greeting has gone out.
  const std::string partialRecord("\x16\x03\x03\x00\x40\x02\x00\x00", 8);
  const struct {
    const char* name;
    const char* scheme;
    std::vector<std::string> script;
    const char* reason;
  } cases[] = {
      {"STARTTLS not offered", "smtp+starttls", {">220 hi\r\n", "<" + hello, ">250-test\r\n250 AUTH PLAIN\r\n"},
       "サーバーが暗号化に対応していません"},
      {"reply injected", "smtp+starttls",
       {">220 hi\r\n", "<" + hello, ">250-test\r\n250 STARTTLS\r\n", "<STARTTLS", ">220 go\r\n250 forged\r\n"},
       "暗号化の前に不正な応答を受信しました"},
      {"plaintext on the TLS port", "smtps", {">220 hi\r\n"}, "ハンドシェイク失敗"},
      {"silent", "smtps", {}, "応答がありません"},
      {"handshake cut", "smtps", {"~", ">" + partialRecord, "."}, "接続が切れました"},
      {"handshake cut after STARTTLS", "smtp+starttls",
       {">220 hi\r\n", "<" + hello, ">250-test\r\n250 STARTTLS\r\n", "<STARTTLS", ">220 go\r\n", "~",
        ">" + partialRecord, "."},
       "接続が切れました"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedServer server;
    for (const std::string& step : c.script) {
      if (step == ".") {
        server.Close();
      } else if (step == "~") {
        server.Sleep(200);
      } else if (step[0] == '<') {
        server.ExpectLine(step.substr(1));
      } else {
        server.Send(step.substr(1));
      }
    }
    server.Hang();
    server.Start();
    // The blocking socket waits in real time: a short deadline for the
    // silent server; the others keep the full one, so a client that waits
    // for it after the peer has gone fails the time check below.
    g_smtpSession.SetTimeoutMs(c.script.empty() ? 1000 : 30000);
    SetSmtpCredentials("alice", kPassword);
    const std::string address = At(c.scheme, "127.0.0.1", server.Port());
    m_status.Clear();
    CStopwatch watch;
    EXPECT_EQ(ConnectSmtpServer(0, address.c_str()), 0);
    EXPECT_LT(watch.Seconds(), 2.5);
    EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", std::string("TLS接続失敗[") + c.reason + "]"}));
    DisConnectSmtpServer();
    for (const std::string& line : server.Lines()) EXPECT_EQ(line.find("AUTH"), std::string::npos) << line;
    ExpectPasswordNowhere();
  }
}

TEST_F(TlsJobTest, CredentialsStayOffPlaintextUnlessAllowed) {
  CScriptedServer untouched;
  untouched.Start();
  SetSmtpCredentials("alice", kPassword);
  m_status.Clear();
  EXPECT_EQ(ConnectSmtpServer(0, untouched.Address().c_str()), 0);
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ログイン[" + untouched.Address() + "]...", "SMTP認証は暗号化された接続でのみ行います"}));
  DisConnectSmtpServer();
  EXPECT_EQ(untouched.Connections(), 0);

  // Documented for old servers on a trusted link.
  CSmtpTestServer::Options options;
  options.strUser = "alice";
  options.strPassword = kPassword;
  options.bRequireAuth = true;
  CSmtpTestServer server(options);
  CScopedEnv allow("TARVEX_ALLOW_PLAINTEXT_AUTH", "1");
  ASSERT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 1);
  EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "s", "b", ""), 1);
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  ASSERT_EQ(server.ReceivedCount(), 1u);
  EXPECT_EQ(server.Received()[0].strLogin, "alice");
  ExpectPasswordNowhere();
}

TEST_F(TlsJobTest, RefusedCredentialsFailTheConnection) {
  CSmtpTestServer::Options options;
  options.strUser = "alice";
  options.strPassword = "right";
  options.strTlsCert = m_certs.strCert;
  options.strTlsKey = m_certs.strKey;
  options.bImplicitTls = true;
  CSmtpTestServer server(options);
  SetSmtpCredentials("alice", kPassword);
  const std::string address = At("smtps", "localhost", server.Port());
  m_status.Clear();
  CStopwatch watch;
  EXPECT_EQ(ConnectSmtpServer(0, address.c_str()), 0);
  EXPECT_LT(watch.Seconds(), 3.0);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", "SMTP認証失敗[535 5.7.8 Authentication credentials invalid]"}));
  DisConnectSmtpServer();
  ExpectPasswordNowhere();
}

TEST_F(TlsJobTest, AddressesWithCredentialsOrUnknownSchemesAreRefused) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"pop3s://alice:secret@localhost", "pop3s://alice:***@localhost"},
      {"imaps://localhost", "imaps://localhost"},
      {"smtps://localhost", "smtps://localhost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    m_status.Clear();
    EXPECT_EQ(ConnectPopServer(0, c.address, "alice", "secret"), 0);
    EXPECT_EQ(m_status.Messages(),
              (Lines{std::string("ログイン[") + c.shown + "]...", "サーバーのアドレスが正しくありません", "失敗"}));
    DisConnectPopServer();
  }
}

}  // namespace
