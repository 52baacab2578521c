// POP3 SASL against the private Dovecot over each secure scheme: SCRAM-SHA-256
// logs in (the server proves it knows the password), a wrong password is
// refused at once with the specified line and the server's reason, and a
// plaintext connection still logs in with USER/PASS alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "FaultSupport.h"
#include "support/DovecotServer.h"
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

}  // namespace
