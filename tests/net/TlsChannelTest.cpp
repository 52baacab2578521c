// TLS over both socket channels against the private Dovecot: what the TLS
// layer has already decrypted is handed out before any wait, also to a read
// with no time at all (the check for unasked bytes before a command); small
// sends held back with 'bMore' go out together; the server's close ends it.
// The system's authorities count from its hashed directory and from its
// bundle file alike, however the two are read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/AsyncSocketChannel.h"
#include "net/BlockingSocketChannel.h"
#include "net/TlsChannel.h"
#include "support/DovecotServer.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace {

TEST(TlsChannelTest, DecryptedBytesAreHandedOutBeforeAnyWait) {
  const CTestCertificates& certs = CTestCertificates::Get();
  setenv("TARVEX_CA_FILE", certs.strCaFile.c_str(), 1);
  CDovecotServer dovecot(CDovecotServer::TlsOptions{certs.strCert, certs.strKey, false});
  CAsyncSocketConnector async;
  CBlockingSocketConnector blocking;
  for (IChannelConnector* inner : {static_cast<IChannelConnector*>(&async), static_cast<IChannelConnector*>(&blocking)}) {
    SCOPED_TRACE(inner == &async ? "asynchronous socket" : "blocking socket");
    CTlsConnector connector(*inner);
    std::unique_ptr<IChannel> channel = connector.Connect("localhost", dovecot.TlsPort(), 10000);
    ASSERT_NE(channel, nullptr) << static_cast<int>(connector.LastFailure()) << dovecot.Log();
    EXPECT_EQ(connector.LastFailure(), Platform::TlsFailure::kNone);

    // The greeting comes in one record: four bytes of it now, the rest must
    // then be there at once, without anything new on the socket.
    std::string first;
    ASSERT_EQ(channel->Read(first, 4, 10000), ChannelStatus::kData);
    EXPECT_EQ(first, "+OK ");
    std::string rest;
    ASSERT_EQ(channel->Read(rest, 0, 0), ChannelStatus::kData);
    EXPECT_EQ(rest.substr(rest.size() - 8), "ready.\r\n") << rest;
    EXPECT_EQ(channel->Read(rest, 0, 0), ChannelStatus::kTimedOut);

    // Two commands in one record, two replies; then the server's close.
    ASSERT_TRUE(channel->Send("capa\r\n", 5000, true));
    ASSERT_TRUE(channel->Send("quit\r\n", 5000));
    std::string replies;
    ChannelStatus status = ChannelStatus::kData;
    while (status == ChannelStatus::kData) status = channel->Read(replies, 0, 10000);
    EXPECT_EQ(status, ChannelStatus::kClosed);
    EXPECT_NE(replies.find("\r\nUSER\r\n"), std::string::npos) << replies;
    EXPECT_NE(replies.find("+OK Logging out"), std::string::npos) << replies;
    channel->Close();
    EXPECT_FALSE(channel->IsOpen());
  }
  unsetenv("TARVEX_CA_FILE");
}

// An environment variable set, or removed (null), for the object's lifetime.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, const char* value) : m_strName(name) {
    const char* old = std::getenv(name);
    m_bHad = old != nullptr;
    if (old != nullptr) m_strOld = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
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

TEST(TlsChannelTest, SystemAuthoritiesCountFromTheDirectoryAndTheBundle) {
  const CTestCertificates& certs = CTestCertificates::Get();
  CDovecotServer dovecot(CDovecotServer::TlsOptions{certs.strCert, certs.strKey, false});
  CScopedEnv noCaFile("TARVEX_CA_FILE", nullptr);
  const std::string none;
  const struct {
    const char* name;
    std::vector<std::string> directory;  // authorities in the hashed directory
    const std::string& bundle;           // the bundle file ("": there is none)
    Platform::TlsFailure expected;
  } cases[] = {
      {"in the directory, no bundle", {certs.strCaFile}, none, Platform::TlsFailure::kNone},
      {"only in the bundle", {certs.strOtherCaFile}, certs.strCaFile, Platform::TlsFailure::kNone},
      {"no hashed directory", {}, certs.strCaFile, Platform::TlsFailure::kNone},
      {"in neither", {certs.strOtherCaFile}, certs.strOtherCaFile, Platform::TlsFailure::kUntrusted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    for (size_t i = 0; i < c.directory.size(); ++i) {
      std::filesystem::copy_file(c.directory[i], dir.File("ca" + std::to_string(i) + ".pem"));
    }
    ASSERT_EQ(RunSubprocess({"/usr/bin/openssl", "rehash", dir.Path()}).nExitCode, 0);
    const std::string bundle = c.bundle.empty() ? dir.File("no-such-bundle.pem") : c.bundle;
    CScopedEnv certDir("SSL_CERT_DIR", dir.Path().c_str());
    CScopedEnv certFile("SSL_CERT_FILE", bundle.c_str());
    CBlockingSocketConnector blocking;
    CTlsConnector connector(blocking);
    // Twice: the second connection finds what the first one read.
    for (int round = 0; round < 2; ++round) {
      std::unique_ptr<IChannel> channel = connector.Connect("localhost", dovecot.TlsPort(), 10000);
      EXPECT_EQ(connector.LastFailure(), c.expected) << "round " << round;
      EXPECT_EQ(channel != nullptr, c.expected == Platform::TlsFailure::kNone) << "round " << round;
    }
  }
}

}  // namespace
