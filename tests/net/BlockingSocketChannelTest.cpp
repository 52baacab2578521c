// The channel over a real blocking socket: what only the wire shows
// (refused connections, IPv6, waits measured on the wall clock, a peer that
// stops reading, bytes held back for a following piece).
#include "net/BlockingSocketChannel.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "support/ScriptedServer.h"
#include "support/TestSocket.h"

namespace {

using Lines = std::vector<std::string>;

int64_t NowMs() { return Platform::GetTickCount32(); }

#ifdef __linux__
// Bytes that this process has queued on its connection to 127.0.0.1:'port'
// but not yet sent; -1 when there is no such connection.
int UnsentBytesToPort(int port) {
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != port) {
      continue;
    }
    int unsent = 0;
    if (ioctl(fd, SIOCOUTQNSD, &unsent) != 0) return -1;
    return unsent;
  }
  return -1;
}
#endif

std::unique_ptr<IChannel> Connect(const std::string& host, int port) {
  return CBlockingSocketConnector().Connect(host, port, 2000);
}

// Reads until the status is not kData; returns it, with the bytes.
ChannelStatus ReadUntilNoData(IChannel& channel, std::string& into, uint32_t timeoutMs) {
  for (;;) {
    const ChannelStatus status = channel.Read(into, 0, timeoutMs);
    if (status != ChannelStatus::kData) return status;
  }
}

TEST(BlockingSocketChannelTest, NobodyListeningOrUnknownNameGivesNoChannel) {
  CBlockingSocketConnector connector;
  const int refused = CScriptedServer::UnusedPort();
  const int64_t start = NowMs();
  EXPECT_EQ(connector.Connect("127.0.0.1", refused, 2000), nullptr);
  // A refusal ends the wait at once, not with its time (Winsock reports a
  // failed connect apart from a completed one).
  EXPECT_LT(NowMs() - start, 1000);
  EXPECT_EQ(connector.Connect("no-such-host.invalid", 25, 2000), nullptr);
  EXPECT_EQ(connector.Connect("127.0.0.1", 0, 2000), nullptr);
  EXPECT_EQ(connector.Connect("127.0.0.1", 65536, 2000), nullptr);
  CBlockingSocketChannel channel;
  EXPECT_FALSE(channel.IsOpen());
  std::string into;
  EXPECT_EQ(channel.Read(into, 0, 0), ChannelStatus::kFailed);
  EXPECT_FALSE(channel.Send("x", 100));
}

struct EndCase {
  const char* name;
  std::function<void(CScriptedServer&)> end;  // what the server does after its line
  ChannelStatus eStatus;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class BlockingSocketChannelEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(BlockingSocketChannelEndTest, BytesComeFirstThenTheEnd) {
  const EndCase& c = GetParam();
  if (c.eStatus == ChannelStatus::kFailed && TestSocket::RunningUnderWine()) {
    GTEST_SKIP() << "Wine's sockets report the reset as an orderly close";
  }
  CScriptedServer server;
  server.Send("220 hi\r\n").ExpectLine("EHLO me").Send("250 ok\r\n");
  c.end(server);
  server.Start();

  std::unique_ptr<IChannel> channel = Connect("127.0.0.1", server.Port());
  ASSERT_NE(channel, nullptr);
  std::string into = "kept:";
  ASSERT_EQ(channel->Read(into, 0, 2000), ChannelStatus::kData);
  EXPECT_TRUE(channel->Send("EHLO me\r\n", 2000));
  EXPECT_EQ(ReadUntilNoData(*channel, into, 300), c.eStatus);
  EXPECT_EQ(into, "kept:220 hi\r\n250 ok\r\n");  // appended, nothing lost before the end
  channel->Close();
  EXPECT_FALSE(channel->IsOpen());
  EXPECT_EQ(channel->Read(into, 0, 0), ChannelStatus::kFailed);
  EXPECT_FALSE(channel->Send("QUIT\r\n", 100));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BlockingSocketChannelEndTest,
    testing::Values(EndCase{"Closed", [](CScriptedServer& s) { s.Close(); }, ChannelStatus::kClosed},
                    EndCase{"Reset", [](CScriptedServer& s) { s.Sleep(100).Reset(); }, ChannelStatus::kFailed},
                    EndCase{"Silent", [](CScriptedServer& s) { s.Hang(); }, ChannelStatus::kTimedOut}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(BlockingSocketChannelTest, ReadTakesAtMostTheBytesAsked) {
  CScriptedServer server(false);
  server.Send(std::string(100, 'x')).Hang();
  server.Start();
  std::unique_ptr<IChannel> channel = Connect("127.0.0.1", server.Port());
  ASSERT_NE(channel, nullptr);
  std::string into;
  ASSERT_EQ(channel->Read(into, 10, 2000), ChannelStatus::kData);
  EXPECT_EQ(into, std::string(10, 'x'));
}

TEST(BlockingSocketChannelTest, TalksOverIpv6) {
  CScriptedServer server(true);
  server.Send("220 hi\r\n").ExpectLine("QUIT").Send("221 bye\r\n").Close();
  server.Start();
  std::unique_ptr<IChannel> channel = Connect("::1", server.Port());
  ASSERT_NE(channel, nullptr);
  std::string into;
  EXPECT_TRUE(channel->Send("QUIT\r\n", 2000));
  EXPECT_EQ(ReadUntilNoData(*channel, into, 2000), ChannelStatus::kClosed);
  EXPECT_EQ(into, "220 hi\r\n221 bye\r\n");
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Lines(), (Lines{"QUIT"}));
}

TEST(BlockingSocketChannelTest, ReadWaitsTheTimeLimitOnTheWallClock) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  std::unique_ptr<IChannel> channel = Connect("127.0.0.1", server.Port());
  ASSERT_NE(channel, nullptr);
  std::string into;
  int64_t start = NowMs();
  EXPECT_EQ(channel->Read(into, 0, 0), ChannelStatus::kTimedOut);
  EXPECT_LT(NowMs() - start, 100);
  start = NowMs();
  EXPECT_EQ(channel->Read(into, 0, 300), ChannelStatus::kTimedOut);
  const int64_t elapsed = NowMs() - start;
  EXPECT_GE(elapsed, 290);
  EXPECT_LT(elapsed, 2000);
  EXPECT_TRUE(into.empty());
}

TEST(BlockingSocketChannelTest, SendingToAPeerThatStopsReadingIsBounded) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  std::unique_ptr<IChannel> channel = Connect("127.0.0.1", server.Port());
  ASSERT_NE(channel, nullptr);
  // Far more than the socket buffers of both ends hold.
  const std::string huge(64 * 1024 * 1024, 'x');
  const int64_t start = NowMs();
  EXPECT_FALSE(channel->Send(huge, 300));
  EXPECT_LT(NowMs() - start, 5000);
}

TEST(BlockingSocketChannelTest, SendOfNothingWithoutMorePushesOutWhatWasHeldBack) {
  const std::string first = std::string(1022, 'a') + "\r\n";
  CScriptedServer server;
  server.ExpectLine(first.substr(0, 1022)).Hang();
  server.Start();
  std::unique_ptr<IChannel> channel = Connect("127.0.0.1", server.Port());
  ASSERT_NE(channel, nullptr);
  const int64_t start = NowMs();
  ASSERT_TRUE(channel->Send(first, 2000, true));  // a piece of a longer text
  ASSERT_TRUE(channel->Send({}, 2000, false));    // ... that stops here
  // The piece has left at once, not held back for a following piece that
  // never comes (the kernel would let it go only some 200 ms later).
#ifdef __linux__
  EXPECT_EQ(UnsentBytesToPort(server.Port()), 0);
#endif
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_LT(NowMs() - start, 150);
  EXPECT_EQ(server.Lines(), (Lines{first.substr(0, 1022)}));
}

// Pieces sent with 'bMore' are gathered before they go to the kernel: every
// byte must still arrive once and in order, whether a piece is small, or
// larger than what is gathered at a time while smaller ones wait, and the
// bytes still waiting must go out when the text ends, or before a reply is
// awaited.
struct GatherCase {
  const char* name;
  bool bEndByRead;  // the last piece is sent with 'bMore' and the reply read at once
};

class BlockingSocketChannelGatherTest : public ::testing::TestWithParam<GatherCase> {};

TEST_P(BlockingSocketChannelGatherTest, EveryPieceArrivesInOrder) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back(std::string(static_cast<size_t>(i % 97), 'a' + i % 26) + std::to_string(i));
  lines[150] = std::string(100 * 1024, 'L');  // longer than a gathered write, with pieces waiting before it
  lines.push_back("END");
  CScriptedServer server;
  server.ReadUntilLine("END").Send("250 ok\r\n").Hang();
  server.Start();
  std::unique_ptr<IChannel> channel = Connect("127.0.0.1", server.Port());
  ASSERT_NE(channel, nullptr);
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool bLast = i + 1 == lines.size();
    const std::string piece = lines[i] + "\r\n";
    // Lines cut in two pieces too, so that pieces do not line up with lines.
    ASSERT_TRUE(channel->Send(std::string_view(piece).substr(0, piece.size() / 2), 2000, true));
    ASSERT_TRUE(channel->Send(std::string_view(piece).substr(piece.size() / 2), 2000, !bLast || GetParam().bEndByRead));
  }
  std::string reply;
  EXPECT_EQ(channel->Read(reply, 0, 3000), ChannelStatus::kData);
  EXPECT_EQ(reply, "250 ok\r\n");
  EXPECT_EQ(server.Lines(), lines);
}

INSTANTIATE_TEST_SUITE_P(Ends, BlockingSocketChannelGatherTest,
                         ::testing::Values(GatherCase{"LastPieceWithoutMore", false}, GatherCase{"ReadAfterMore", true}),
                         [](const ::testing::TestParamInfo<GatherCase>& info) { return std::string(info.param.name); });

}  // namespace
