// The command/reply primitive: chunks and progress, long and split replies,
// what a server sent unasked, and the bounded waits.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

#include "RecordingSession.h"
#include "SessionTestSupport.h"
#include "platform/Clock.h"

namespace {

using Lines = std::vector<std::string>;

// "NOOP xxx...\r\n" of exactly 'length' bytes.
std::string NoopOfLength(size_t length) {
  std::string command = "NOOP ";
  command.append(length - command.size() - 2, 'x');
  return command + "\r\n";
}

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

struct ChunkCase {
  size_t nLength;
  std::vector<HookCall> progress;
};

class SessionChunkTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(SessionChunkTest, LongCommandsGoOutInPiecesOfAtMost1024Bytes) {
  const ChunkCase& c = GetParam();
  const std::string command = NoopOfLength(c.nLength);
  CScriptedServer server;
  ScriptOpening(server).ExpectLine(command.substr(0, command.size() - 2)).Send("250 fine\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.SendCommand(command.c_str()), 250);
  EXPECT_EQ(session.m_calls, c.progress);
  session.Close();
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, SessionChunkTest,
    testing::Values(ChunkCase{1024, {}},
                    ChunkCase{1025, {{"progress", 1024, "1025"}, {"progress", 1025, "1025"}}},
                    ChunkCase{3000,
                              {{"progress", 1024, "3000"}, {"progress", 2048, "3000"}, {"progress", 3000, "3000"}}}));

TEST(SessionCommandTest, ProgressReturningZeroStopsAfterTheFirstChunk) {
  // The first chunk is a whole line of its own, so the server shows exactly
  // what arrived; the QUIT of the closing shows that nothing came after it.
  const std::string first = std::string(1022, 'a') + "\r\n";
  const std::string command = first + "NOOP second\r\n";
  CScriptedServer server;
  ScriptOpening(server).ReadUntilLine("QUIT").Send("221 bye\r\n");
  server.Start();

  {
    CRecordingSession session;
    ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
    session.m_nProgressResult = 0;
    EXPECT_EQ(session.SendCommand(command.c_str()), -1);
    EXPECT_EQ(session.m_calls, (std::vector<HookCall>{{"progress", 1024, std::to_string(command.size())}}));
    // The chunk has left at once, not held back for a following piece that
    // never comes (the kernel would let it go only some 200 ms later).
    EXPECT_EQ(UnsentBytesToPort(server.Port()), 0);
  }
  ASSERT_TRUE(server.WaitFinished(1, 10000));
  EXPECT_EQ(server.Lines(), (Lines{HelloLine("EHLO"), std::string(1022, 'a'), "QUIT"}));
  EXPECT_TRUE(server.Errors().empty());
}

TEST(SessionCommandTest, RepliesLongerThanAnyBufferAreReadWhole) {
  std::string reply;
  for (int i = 0; i < 60; ++i) reply += "250-" + std::string(100, static_cast<char>('a' + i % 26)) + "\r\n";
  reply += "250 end\r\n";
  CScriptedServer server;
  server.Send("220 hi\r\n").ExpectLine(HelloLine("EHLO")).Send(reply).ExpectLine("NOOP").Send("250 noop ok\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_strLastReply, reply.substr(0, reply.size() - 2));
  EXPECT_EQ(session.SendCommand("NOOP\r\n"), 250);
  EXPECT_EQ(session.m_strLastReply, "250 noop ok");
}

TEST(SessionCommandTest, ReplyLinesArrivingSlowlyAreNotTakenForTheNextReply) {
  CScriptedServer server;
  server.Send("220 hi\r\n")
      .ExpectLine(HelloLine("EHLO"))
      .Send("250-first\r\n")
      .Sleep(150)
      .Send("250-SIZE 1000\r\n")
      .Sleep(150)
      .Send("250 HELP\r\n")
      .ExpectLine("NOOP")
      .Send("554 refused\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.m_strLastReply, "250-first\r\n250-SIZE 1000\r\n250 HELP");
  EXPECT_EQ(session.SendCommand("NOOP\r\n"), 554);
  EXPECT_EQ(session.m_strLastReply, "554 refused");
}

TEST(SessionCommandTest, WhatTheServerSentUnaskedIsDiscardedBeforeTheNextCommand) {
  CScriptedServer server;
  ScriptOpening(server).Send("250 stray line\r\n").ExpectLine("NOOP").Send("252 the real answer\r\n");
  ScriptQuit(server);
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the stray line arrive
  EXPECT_EQ(session.SendCommand("NOOP\r\n"), 252);
  EXPECT_EQ(session.m_strLastReply, "252 the real answer");
}

TEST(SessionCommandTest, ReplyWithoutDigitsIsAFailureNotSuccess) {
  CScriptedServer server;
  ScriptOpening(server).ExpectLine("NOOP").Send("OK then\r\n");
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  EXPECT_EQ(session.SendCommand("NOOP\r\n"), -1);
  EXPECT_EQ(session.m_strLastReply, "OK then");
}

TEST(SessionCommandTest, SilentServerTimesOutAfterTheSetSeconds) {
  CScriptedServer server;
  ScriptOpening(server).ExpectLine("NOOP").Hang();
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  session.m_nTimeout = 1;
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(session.SendCommand("NOOP\r\n"), -1);
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  EXPECT_GE(elapsed, 950u);
  EXPECT_LT(elapsed, 3000u);
}

TEST(SessionCommandTest, SendingToAServerThatStopsReadingIsBounded) {
  CScriptedServer server;
  ScriptOpening(server).Hang();
  server.Start();

  CRecordingSession session;
  ASSERT_EQ(session.Connect("127.0.0.1", server.Port()), 1);
  session.m_nTimeout = 1;
  // Far more than the socket buffers of both ends hold.
  const std::string huge = std::string(64 * 1024 * 1024, 'x') + "\r\n";
  const uint32_t start = Platform::GetTickCount32();
  EXPECT_EQ(session.SendCommand(huge.c_str()), -1);
  EXPECT_LT(Platform::GetTickCount32() - start, 10000u);
  EXPECT_FALSE(session.m_calls.empty());  // progress was reported up to the stall
}

TEST(SessionCommandTest, NoConnectionGivesMinusOne) {
  CRecordingSession session;
  EXPECT_EQ(session.SendCommand("NOOP\r\n"), -1);
  EXPECT_TRUE(session.m_replies.empty());
}

}  // namespace
