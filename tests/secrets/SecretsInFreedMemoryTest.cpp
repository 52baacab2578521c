// No password outlives its command: after whole jobs, no block the program freed held it, in plaintext or base64.
//
// The program's operator delete (FreedMemoryScan.cpp) searches every freed
// block for the marker password and its AUTH encodings; the library, linked
// in statically, allocates through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FreedMemoryScan.h"
#include "api/FaultSupport.h"
#include "codec/Base64.h"
#include "common/Secret.h"
#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestCertificates.h"

namespace {

// Longer than a short string's inline buffer, so every copy is a heap block.
const std::string kPassword = "Marker-Pw-7f3a9c21-zz";

std::string Base64(const std::string& bytes) {
  std::string out;
  Codec::AppendBase64(out, bytes);
  return out;
}

// The password, and the forms AUTH PLAIN and AUTH LOGIN send it in.
std::vector<std::string> Markers(const std::string& user) {
  return {kPassword, Base64(std::string(1, '\0') + user + '\0' + kPassword), Base64(kPassword)};
}

class SecretsTest : public fault::CJobTest {
 protected:
  SecretsTest() : m_certs(CTestCertificates::Get()), m_markers(Markers("alice")), m_plainMarker{kPassword} {
    setenv("TARVEX_CA_FILE", m_certs.strCaFile.c_str(), 1);
  }
  ~SecretsTest() override {
    FreedMemoryScan::Stop();
    SetSmtpCredentials("", "");
    unsetenv("TARVEX_CA_FILE");
  }

  const CTestCertificates& m_certs;
  // Made before the watch starts and kept past it: the markers' own copies
  // are never freed while it looks.
  const std::vector<std::string> m_markers;
  const std::vector<std::string> m_plainMarker;
};

TEST_F(SecretsTest, TheScanFindsAFreedStringAndNoWipedSecret) {
  FreedMemoryScan::Watch(m_plainMarker);
  {
    std::string plain = "pass " + kPassword + "\r\n";
    EXPECT_FALSE(plain.empty());
  }
  EXPECT_GE(FreedMemoryScan::BlocksSeen(), 1u);

  FreedMemoryScan::Watch(m_plainMarker);
  {
    Common::CSecret secret(kPassword);
    // Growing moves the text to a new block more than once; the old ones are
    // let go wiped.
    for (int i = 0; i < 200; ++i) secret.Append(kPassword);
    Common::CSecret moved(std::move(secret));
    Common::CSecret assigned;
    assigned = std::move(moved);
    assigned.Assign(assigned.View().substr(0, kPassword.size()));
    EXPECT_EQ(assigned.View(), kPassword);
  }
  EXPECT_EQ(FreedMemoryScan::BlocksSeen(), 0u);
}

TEST_F(SecretsTest, ReceivingJobsLeaveNoPasswordBehind) {
  CDovecotServer dovecot(CDovecotServer::TlsOptions{m_certs.strCert, m_certs.strKey, false});
  dovecot.AddUser("alice", kPassword);
  dovecot.Deliver("alice", "Subject: one\n\nbody\n");
  for (const std::string& address : {"127.0.0.1:" + std::to_string(dovecot.Port()),
                                     "pop3s://127.0.0.1:" + std::to_string(dovecot.TlsPort()),
                                     "pop3+starttls://localhost:" + std::to_string(dovecot.Port())}) {
    SCOPED_TRACE(address);
    FreedMemoryScan::Watch(m_markers);
    {
      const std::string password = kPassword;  // the host's own copy
      ASSERT_EQ(ConnectPopServer(0, address.c_str(), "alice", password.c_str()), 1) << dovecot.Log();
      EXPECT_EQ(RecvPopCount(), 1);
      EXPECT_EQ(DisConnectPopServer(), 1);
      FreedMemoryScan::Stop();
    }
    EXPECT_EQ(FreedMemoryScan::BlocksSeen(), 0u);
  }
}

TEST_F(SecretsTest, SendingJobsLeaveNoPasswordBehind) {
  const struct {
    bool bImplicit;
    bool bLoginOnly;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bLoginOnly ? "AUTH LOGIN over STARTTLS" : "AUTH PLAIN over smtps");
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
    const std::string address =
        std::string(c.bImplicit ? "smtps" : "smtp+starttls") + "://localhost:" + std::to_string(server.Port());
    FreedMemoryScan::Watch(m_markers);
    {
      const std::string password = kPassword;
      SetSmtpCredentials("alice", password.c_str());
      ASSERT_EQ(ConnectSmtpServer(0, address.c_str()), 1) << server.Log();
      EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "subject", "text", ""), 1);
      EXPECT_EQ(DisConnectSmtpServer(), 1);
      SetSmtpCredentials("", "");
      FreedMemoryScan::Stop();
    }
    EXPECT_EQ(FreedMemoryScan::BlocksSeen(), 0u);
    EXPECT_EQ(server.ReceivedCount(), 1u);
  }
}

// A token, in the forms OAUTHBEARER and XOAUTH2 send it, is gone from
// freed memory after a login with it, a refused one and a refreshed one.
TEST_F(SecretsTest, TokenLoginsLeaveNoTokenBehind) {
  const std::string& token = kPassword;
  const std::vector<std::string> markers = {
      token, Base64("n,a=alice,\x01" "auth=Bearer " + token + "\x01\x01"),
      Base64("user=alice\x01" "auth=Bearer " + token + "\x01\x01")};
  CSmtpTestServer::Options options;
  options.strUser = "alice";
  options.bRequireAuth = true;
  options.strTlsCert = m_certs.strCert;
  options.strTlsKey = m_certs.strKey;
  options.bImplicitTls = true;
  options.strOAuth2Token = token;
  CSmtpTestServer server(options);
  const std::string address = "smtps://localhost:" + std::to_string(server.Port());
  FreedMemoryScan::Watch(markers);
  {
    SetSmtpCredentials("alice", "");
    const std::string hostCopy = token;
    SetOAuth2Token(hostCopy.c_str());
    ASSERT_EQ(ConnectSmtpServer(0, address.c_str()), 1) << server.Log();
    EXPECT_EQ(SendSmtpMail("a@example.com", "b@example.com", "subject", "text", ""), 1);
    EXPECT_EQ(DisConnectSmtpServer(), 1);
    // Refused first, then the provider's token.
    SetOAuth2Token("stale-token");
    SetOAuth2TokenProvider(
        [](char* out, int32_t capacity, void*) -> int32_t {
          if (static_cast<size_t>(capacity) <= kPassword.size()) return 0;
          kPassword.copy(out, kPassword.size());
          return static_cast<int32_t>(kPassword.size());
        },
        nullptr);
    ASSERT_EQ(ConnectSmtpServer(0, address.c_str()), 1) << server.Log();
    EXPECT_EQ(DisConnectSmtpServer(), 1);
    SetOAuth2TokenProvider(nullptr, nullptr);
    SetOAuth2Token("");
    SetSmtpCredentials("", "");
    FreedMemoryScan::Stop();
  }
  EXPECT_EQ(FreedMemoryScan::BlocksSeen(), 0u);
  EXPECT_EQ(server.ReceivedCount(), 1u);
}

TEST_F(SecretsTest, PopBeforeSmtpLeavesNoPasswordBehind) {
  CDovecotServer dovecot;
  dovecot.AddUser("alice", kPassword);
  CSmtpTestServer server;
  CTempDir scratch;
  const std::string file = scratch.File("report.txt");
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("the report\n", f);
    std::fclose(f);
  }
  const std::string pop = "127.0.0.1:" + std::to_string(dovecot.Port());
  FreedMemoryScan::Watch(m_markers);
  {
    const std::string password = kPassword;
    ASSERT_EQ(SendSMTPMailFile(0, server.Address().c_str(), "a@example.com", "b@example.com", pop.c_str(), "alice",
                               password.c_str(), "report", file.c_str()),
              1)
        << server.Log() << dovecot.Log();
    FreedMemoryScan::Stop();
  }
  EXPECT_EQ(FreedMemoryScan::BlocksSeen(), 0u);
}

}  // namespace
