// TLS over both socket channels against the private Dovecot: what the TLS
// layer has already decrypted is handed out before any wait, also to a read
// with no time at all (the check for unasked bytes before a command); small
// sends held back with 'bMore' go out together; the server's close ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "net/AsyncSocketChannel.h"
#include "net/BlockingSocketChannel.h"
#include "net/TlsChannel.h"
#include "support/DovecotServer.h"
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

}  // namespace
