// The progress listener through the exports, against the test aiosmtpd
// (delivering into the private Dovecot's mailbox) and Dovecot itself, with
// 20 MB files: rising counts against the right total, an end with done ==
// total, a number of calls the pacing bounds, no calls once the listener is
// removed, and the same mail and the same stored files with or without it.
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"
#include "ui/TransferProgress.h"

namespace {

struct Told {
  int64_t nDone;
  int64_t nTotal;
};

struct CHeard {
  std::vector<Told> told;
};

void TARVEX_CALLBACK Record(int64_t done, int64_t total, void* context) {
  static_cast<CHeard*>(context)->told.push_back({done, total});
}

// What the pacing allows over 'ms': one call per interval, the end, and
// one for an interval begun before the transfer.
size_t MostCallsIn(double ms) { return static_cast<size_t>(ms / CTransferProgress::kIntervalMs) + 2; }

// The counts rise, the total stays, and the last call says done == total.
void ExpectOneWholeTransfer(const std::vector<Told>& told, int64_t nTotal) {
  ASSERT_FALSE(told.empty());
  for (size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].nTotal, nTotal) << "call " << i;
    EXPECT_GE(told[i].nDone, 0) << "call " << i;
    EXPECT_LE(told[i].nDone, nTotal) << "call " << i;
    if (i > 0) {
      EXPECT_GE(told[i].nDone, told[i - 1].nDone) << "call " << i;
    }
  }
  EXPECT_EQ(told.back().nDone, nTotal);
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t word = random();
    std::memcpy(&bytes[i], &word, 4);
  }
  return bytes;
}

// The mail as it arrived, without its Date line (two sends a second apart
// differ there).
std::string WithoutField(const std::string& message, const char* field) {
  const size_t at = message.find("\r\n" + std::string(field) + ": ");
  if (at == std::string::npos) return message;
  return message.substr(0, at) + message.substr(message.find("\r\n", at + 2));
}

// Each mail has a Date and a Message-ID of its own.
std::string WithoutDateAndId(const std::string& message) {
  return WithoutField(WithoutField(message, "Date"), "Message-ID");
}

class ProgressListenerTest : public fault::CJobTest {
 protected:
  static constexpr size_t kFileBytes = 20u << 20;

  ProgressListenerTest() {
    m_pop.AddUser("alice", "secret");
    CSmtpTestServer::Options options;
    options.strMaildir = m_pop.MaildirOf("alice");
    m_smtp = std::make_unique<CSmtpTestServer>(options);
    m_strFile = m_scratch.File("big.bin");
    const std::string bytes = RandomBytes(kFileBytes, 18);
    std::ofstream(m_strFile, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~ProgressListenerTest() override { SetProgressListener(nullptr, nullptr); }

  int32_t SendFile() {
    return SendSMTPMailFile(0, m_smtp->Address().c_str(), "from@example.com", "alice@example.com", "", "", "",
                            "big", m_strFile.c_str());
  }

  CDovecotServer m_pop;
  std::unique_ptr<CSmtpTestServer> m_smtp;
  CTempDir m_scratch;
  std::string m_strFile;
};

TEST_F(ProgressListenerTest, SendingAFileTellsTheComposedSizeAndStopsWhenRemoved) {
  CHeard heard;
  SetProgressListener(&Record, &heard);
  const fault::CStopwatch watch;
  ASSERT_EQ(SendFile(), 1);
  const double ms = watch.Seconds() * 1000;
  ASSERT_EQ(m_smtp->ReceivedCount(), 1u);
  // The total is the mail as the server took it (nothing in a base64 mail
  // is dot-stuffed): the composed text with the line break ending it.
  const std::string first = m_smtp->Received()[0].strMessage;
  ExpectOneWholeTransfer(heard.told, static_cast<int64_t>(first.size()));
  EXPECT_LE(heard.told.size(), MostCallsIn(ms)) << ms << " ms";

  SetProgressListener(nullptr, &heard);
  heard.told.clear();
  ASSERT_EQ(SendFile(), 1);
  EXPECT_TRUE(heard.told.empty());
  ASSERT_EQ(m_smtp->ReceivedCount(), 2u);
  EXPECT_TRUE(WithoutDateAndId(m_smtp->Received()[1].strMessage) == WithoutDateAndId(first));
}

TEST_F(ProgressListenerTest, SendingATextMailOnTheConnectionTellsItsEnd) {
  CHeard heard;
  SetProgressListener(&Record, &heard);
  ASSERT_EQ(ConnectSmtpServer(0, m_smtp->Address().c_str()), 1);
  ASSERT_EQ(SendSmtpMail("from@example.com", "alice@example.com", "件名", "本文です。", m_strFile.c_str()), 1);
  const std::vector<Told> withFile = heard.told;
  heard.told.clear();
  ASSERT_EQ(SendSmtpMail("from@example.com", "alice@example.com", "短い", "本文", ""), 1);
  EXPECT_EQ(DisConnectSmtpServer(), 1);
  ASSERT_EQ(m_smtp->ReceivedCount(), 2u);
  const std::vector<SmtpReceivedMail> received = m_smtp->Received();
  ExpectOneWholeTransfer(withFile, static_cast<int64_t>(received[0].strMessage.size()));
  // A short mail is over within one interval: only its end is told.
  ASSERT_EQ(heard.told.size(), 1u);
  ExpectOneWholeTransfer(heard.told, static_cast<int64_t>(received[1].strMessage.size()));
}

TEST_F(ProgressListenerTest, ReceivingTellsTheAnnouncedSizeAndStoresTheSameFiles) {
  ASSERT_EQ(SendFile(), 1);
  ASSERT_EQ(m_pop.MessageCount("alice"), 1u);
  ASSERT_EQ(ConnectPopServer(0, m_pop.Address().c_str(), "alice", "secret"), 1);

  CHeard heard;
  SetProgressListener(&Record, &heard);
  const fault::CStopwatch watch;
  const std::string stored = TakeText(RecvPopMailFile(1));
  const double ms = watch.Seconds() * 1000;
  ASSERT_EQ(stored, Base() + "/MAIL_TEMP/big.bin");
  const std::string attachment = ReadFileOrEmpty(stored);
  const std::string message = ReadFileOrEmpty(Base() + "/MAIL/big.eml");
  EXPECT_TRUE(attachment == ReadFileOrEmpty(m_strFile));
  // Dovecot announces the message's size: the stored reply without its
  // status line and its terminating line.
  const size_t statusBytes = message.find("\r\n") + 2;
  ASSERT_GT(message.size(), statusBytes + 3);
  ExpectOneWholeTransfer(heard.told, static_cast<int64_t>(message.size() - statusBytes - 3));
  EXPECT_LE(heard.told.size(), MostCallsIn(ms)) << ms << " ms";

  // The text export reports through the same hook.
  heard.told.clear();
  EXPECT_FALSE(TakeText(RecvPopMail(1)).empty());
  ExpectOneWholeTransfer(heard.told, static_cast<int64_t>(message.size() - statusBytes - 3));

  SetProgressListener(nullptr, nullptr);
  heard.told.clear();
  ASSERT_EQ(TakeText(RecvPopMailFile(1)), stored);
  EXPECT_TRUE(heard.told.empty());
  EXPECT_TRUE(ReadFileOrEmpty(stored) == attachment);
  EXPECT_TRUE(ReadFileOrEmpty(Base() + "/MAIL/big.eml") == message);
  EXPECT_EQ(DisConnectPopServer(), 1);
}

// The client's side of a retrieval, line for line, is the same with a
// listener: no command of its own to learn the size.
TEST_F(ProgressListenerTest, ReceivingSendsTheSameCommands) {
  std::vector<std::string> lines[2];
  for (int listening = 0; listening < 2; ++listening) {
    CScriptedServer server;
    fault::HealthyPopScript(server);
    server.Start();
    CHeard heard;
    SetProgressListener(listening ? &Record : nullptr, &heard);
    ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
    EXPECT_EQ(RecvPopCount(), 1);
    EXPECT_EQ(TakeText(RecvPopMail(1)), "all well\r\n.\r\n");
    EXPECT_EQ(DisConnectPopServer(), 1);
    EXPECT_TRUE(server.Errors().empty()) << server.Errors().front();
    lines[listening] = server.Lines();
    // "+OK" announces no size: the end gives the message's.
    if (listening) {
      ASSERT_EQ(heard.told.size(), 1u);
      EXPECT_EQ(heard.told[0].nDone, 27);
      EXPECT_EQ(heard.told[0].nTotal, 27);
    }
  }
  EXPECT_EQ(lines[1], lines[0]);
}

// A message shorter than its status line announced: the end tells the
// bytes that came, against the announced total.
TEST_F(ProgressListenerTest, ReceivingAShorterMessageEndsWithTheBytesThatCame) {
  CScriptedServer server;
  server.Send("+OK ready\r\n").ExpectLine("user alice").Send("+OK\r\n").ExpectLine("pass secret").Send("+OK\r\n");
  server.ExpectLine("retr 1").Send("+OK 500 octets\r\nSubject: s\r\n\r\nshort\r\n.\r\n");
  server.ExpectLine("quit").Send("+OK\r\n").Close();
  server.Start();
  CHeard heard;
  SetProgressListener(&Record, &heard);
  ASSERT_EQ(ConnectPopServer(0, server.Address().c_str(), "alice", "secret"), 1);
  EXPECT_EQ(TakeText(RecvPopMail(1)), "short\r\n.\r\n");
  EXPECT_EQ(DisConnectPopServer(), 1);
  ASSERT_FALSE(heard.told.empty());
  EXPECT_EQ(heard.told.back().nDone, 21);
  EXPECT_EQ(heard.told.back().nTotal, 500);
}

}  // namespace
