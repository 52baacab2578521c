// The sending exports against SMTP servers that misbehave, on loopback:
// replies cut at every byte of a whole SendSMTPMailFile dialogue, a refused
// connection, garbage, a 10 MB line, NUL bytes, and servers that stall past
// the 30 s reply time-out. Every call returns its failure within the
// time-out and a small margin, reports its lines, writes nothing outside
// the mail folders, and the next job on the library works.
#include <fstream>

#include "FaultSupport.h"
#include "api/ConnectionState.h"

namespace {

using fault::CStopwatch;
using fault::Lines;

// Greeting, EHLO, MAIL FROM, RCPT TO, DATA, end of data, QUIT.
const std::vector<std::string> kReplies = {"220 ready\r\n", "250-tarvex.test\r\n250 OK\r\n", "250 sender ok\r\n",
                                           "250 rcpt ok\r\n", "354 go ahead\r\n", "250 queued\r\n",
                                           "221 bye\r\n"};

class FaultSmtpTest : public fault::CJobTest {
 protected:
  FaultSmtpTest() {
    m_strFile = m_scratch.File("note.txt");
    std::ofstream(m_strFile, std::ios::binary) << "hello\r\n.\r\nworld";
  }

  int32_t SendFile(const std::string& host) {
    m_status.Clear();
    return SendSMTPMailFile(0, host.c_str(), "from@example.com", "to@example.com", "", "", "", "subject",
                            m_strFile.c_str());
  }

  // The script up to byte 'cut' of reply 'reply', then a close.
  static void CutScript(CScriptedServer& server, size_t reply, size_t cut) {
    for (size_t i = 0; i <= reply; ++i) {
      if (i == 5) server.ReadUntilLine(".");
      if (i > 0 && i != 5) server.ExpectLine();
      server.Send(i < reply ? kReplies[i] : kReplies[i].substr(0, cut));
    }
    server.Close();
  }

  CTempDir m_scratch;
  std::string m_strFile;
};

class FaultSmtpCutTest : public FaultSmtpTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(FaultSmtpCutTest, ReplyCutAtEveryByteFailsAtOnce) {
  const size_t reply = GetParam();
  for (size_t cut = 0; cut < kReplies[reply].size(); ++cut) {
    SCOPED_TRACE("reply " + std::to_string(reply) + " cut after " + std::to_string(cut) + " bytes");
    CScriptedServer server;
    CutScript(server, reply, cut);
    server.Start();
    CStopwatch watch;
    const int32_t result = SendFile(server.Address());
    EXPECT_LT(watch.Seconds(), 3.0) << "a closed connection must end the wait at once";
    // Only the QUIT reply may be cut without losing the mail.
    EXPECT_EQ(result, reply == 6 ? 1 : 0);
    Lines expected{"SMTP[" + server.Address() + "] ログイン中..."};
    if (reply <= 1) {
      expected.push_back("SMTP ログイン失敗");
    } else {
      expected.push_back("SMTP [subject]メール送信中...");
      if (reply == 6) expected.push_back("SMTP 送信完了");
      // The whole mail went out and was never confirmed.
      if (reply == 5) expected.push_back("SMTP 送信失敗[接続が切れました]");
    }
    EXPECT_EQ(m_status.Messages(), expected);
    EXPECT_EQ(LastTitle(), reply == 6 ? "成功" : "失敗");
  }
  EXPECT_EQ(fault::OutsideMailFolders(Base()), Lines{});
  ExpectNextReceivingJobWorks();
}

INSTANTIATE_TEST_SUITE_P(Replies, FaultSmtpCutTest, ::testing::Range<size_t>(0, 7));

struct OddGreetingCase {
  const char* name;
  std::string greeting;
  int32_t result;
};

class FaultSmtpOddReplyTest : public FaultSmtpTest, public ::testing::WithParamInterface<OddGreetingCase> {};

// The greeting is odd; the rest of the dialogue is normal.
TEST_P(FaultSmtpOddReplyTest, GreetingDecidesTheResultQuickly) {
  const OddGreetingCase& c = GetParam();
  CScriptedServer server;
  server.Send(c.greeting);
  if (c.result) {
    server.ExpectLine().Send(kReplies[1]).ExpectLine().Send(kReplies[2]).ExpectLine().Send(kReplies[3]);
    server.ExpectLine("DATA").Send(kReplies[4]).ReadUntilLine(".").Send(kReplies[5]);
    server.ExpectLine("QUIT").Send(kReplies[6]);
  } else {
    server.ExpectLine("QUIT").Send(kReplies[6]);
  }
  server.Close();
  server.Start();
  CStopwatch watch;
  EXPECT_EQ(SendFile(server.Address()), c.result);
  EXPECT_LT(watch.Seconds(), 5.0);
  EXPECT_EQ(m_status.Messages().back(), c.result ? "SMTP 送信完了" : "SMTP ログイン失敗");
  EXPECT_EQ(LastTitle(), c.result ? "成功" : "失敗");
  EXPECT_TRUE(LogMentions(c.result ? "SMTP 送信完了" : "SMTP ログイン失敗"));
  EXPECT_EQ(fault::OutsideMailFolders(Base()), Lines{});
  ExpectNextReceivingJobWorks();
}

INSTANTIATE_TEST_SUITE_P(
    Greetings, FaultSmtpOddReplyTest,
    ::testing::Values(OddGreetingCase{"Garbage", std::string("\x00\xff garbage\r\n", 12), 0},
                      OddGreetingCase{"NoDigits", "OK ready\r\n", 0},
                      OddGreetingCase{"NulAfterTheCode", std::string("220\0 hi\r\n", 9), 1},
                      // Past the 64 KiB line cap: no reply at all.
                      OddGreetingCase{"TenMegabyteLine", "220 " + std::string(10u << 20, 'x') + "\r\n", 0},
                      OddGreetingCase{"ManyContinuationLines", [] {
                                        std::string lines;
                                        for (int i = 0; i < 20000; ++i) lines += "220-more of the greeting\r\n";
                                        return lines + "220 ready\r\n";
                                      }(),
                                      1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultSmtpTest, RefusedConnectionFailsAtOnce) {
  const std::string address = "127.0.0.1:" + std::to_string(CScriptedServer::UnusedPort());
  CStopwatch watch;
  EXPECT_EQ(SendFile(address), 0);
  EXPECT_LT(watch.Seconds(), 2.0);
  // The cause comes before the documented line.
  EXPECT_EQ(m_status.Messages(),
            (Lines{"SMTP[" + address + "] ログイン中...", "接続失敗[接続を拒否されました]", "SMTP ログイン失敗"}));
  EXPECT_EQ(LastTitle(), "失敗");

  // The connection-based functions too.
  m_status.Clear();
  watch.Restart();
  EXPECT_EQ(ConnectSmtpServer(0, address.c_str()), 0);
  EXPECT_EQ(SendSmtpMail("from@example.com", "to@example.com", "s", "body", ""), 0);
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  EXPECT_LT(watch.Seconds(), 2.0);
  EXPECT_EQ(LastTitle(), "失敗");
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", "接続失敗[接続を拒否されました]",
                                        "SMTP [s]メール送信中...", "終了..."}));
  ExpectNextReceivingJobWorks();
}

TEST_F(FaultSmtpTest, NameThatDoesNotResolveSaysSo) {
  const std::string address = "no-such-host.invalid:25";
  EXPECT_EQ(ConnectSmtpServer(0, address.c_str()), 0);
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  EXPECT_EQ(m_status.Messages(), (Lines{"ログイン[" + address + "]...", "接続失敗[名前が見つかりません]", "終了..."}));
}

// SendSMTPMailFile has never named the server's refusal (SendSmtpMail
// does): its hosts tell by the result and by "SMTP 送信完了" missing.
TEST_F(FaultSmtpTest, RefusedRecipientFailsTheFileJobWithoutALineOfItsOwn) {
  CScriptedServer server;
  server.Send(kReplies[0]).ExpectLine().Send(kReplies[1]).ExpectLine().Send(kReplies[2]);
  server.ExpectLine().Send("550 5.1.1 no such user\r\n").ExpectLine("RSET").Send("250 reset\r\n");
  server.ExpectLine("QUIT").Send(kReplies[6]).Close();
  server.Start();
  EXPECT_EQ(SendFile(server.Address()), 0);
  EXPECT_EQ(m_status.Messages(),
            (Lines{"SMTP[" + server.Address() + "] ログイン中...", "SMTP [subject]メール送信中..."}));
  EXPECT_EQ(LastTitle(), "失敗");
  ExpectNextReceivingJobWorks();
}

// --- Stalls past the 30 s reply time-out (CTest runs them in parallel).

TEST_F(FaultSmtpTest, SlowGreetingNeverSent) {
  CScriptedServer server;
  server.Hang();
  server.Start();
  CStopwatch watch;
  EXPECT_EQ(SendFile(server.Address()), 0);
  const double seconds = watch.Seconds();
  EXPECT_GE(seconds, 29.5);
  EXPECT_LT(seconds, 34.0);
  EXPECT_EQ(m_status.Messages(), (Lines{"SMTP[" + server.Address() + "] ログイン中...", "接続失敗[応答がありません]",
                                        "SMTP ログイン失敗"}));
  // ConnectSmtpServer tells the same.
  m_status.Clear();
  EXPECT_EQ(ConnectSmtpServer(0, server.Address().c_str()), 0);
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  EXPECT_EQ(m_status.Messages(),
            (Lines{"ログイン[" + server.Address() + "]...", "接続失敗[応答がありません]", "終了..."}));
  ExpectNextReceivingJobWorks();
}

TEST_F(FaultSmtpTest, SlowEndOfDataReply) {
  CScriptedServer server;
  server.Send(kReplies[0]).ExpectLine().Send(kReplies[1]).ExpectLine().Send(kReplies[2]).ExpectLine();
  server.Send(kReplies[3]).ExpectLine("DATA").Send(kReplies[4]).ReadUntilLine(".").Hang();
  server.Start();
  CStopwatch watch;
  EXPECT_EQ(SendFile(server.Address()), 0);
  const double seconds = watch.Seconds();
  // The end-of-data wait, then QUIT on a dialogue that is still open may
  // wait once more.
  EXPECT_GE(seconds, 29.5);
  EXPECT_LT(seconds, 64.0);
  EXPECT_EQ(m_status.Messages().back(), "SMTP 送信失敗[応答がありません]");
  EXPECT_EQ(LastTitle(), "失敗");
  ExpectNextReceivingJobWorks();
}

}  // namespace
