// A retrieved message handed over in pieces as it arrives: however the
// server's bytes are cut, the pieces put together are the message the
// buffered consumer keeps, with the dot-stuffing undone across every cut.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/MemoryChannel.h"
#include "pop3/PopClient.h"
#include "support/FakeClock.h"

namespace {

// What a streaming reader of the message would see.
class CCollectingSink final : public IPopMessageSink {
 public:
  void Begin(std::string_view statusLine, int64_t nAnnounced) override {
    ++m_nBegins;
    m_strStatusLine = statusLine;
    m_nAnnounced = nAnnounced;
  }
  void Data(std::string_view bytes) override {
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(m_nEnds, 0);
    m_strMessage += bytes;
  }
  void End(bool bComplete, std::string&) override {
    ++m_nEnds;
    m_bComplete = bComplete;
  }

  int m_nBegins = 0;
  int m_nEnds = 0;
  bool m_bComplete = false;
  std::string m_strStatusLine;
  int64_t m_nAnnounced = -2;
  std::string m_strMessage;
};

class COneChannelConnector final : public IChannelConnector {
 public:
  explicit COneChannelConnector(std::unique_ptr<IChannel> channel) : m_pChannel(std::move(channel)) {}
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override { return std::move(m_pChannel); }

 private:
  std::unique_ptr<IChannel> m_pChannel;
};

const std::string kLogin = "+OK ready\r\n+OK\r\n+OK\r\n";

// Logs in and retrieves message 1 into 'sink', the server's stream cut at
// 'split' (0: not cut) and closed after the RETR reply.
int RetrieveCut(const std::string& reply, size_t split, IPopMessageSink& sink) {
  CFakeClock clock(2024, 4, 1, 9, 0, 0);
  auto channel = std::make_unique<CMemoryChannel>(std::vector<CMemoryChannel::Step>{
      {"", "+OK ready\r\n"}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "+OK\r\n"}, {"retr 1\r\n", reply}});
  if (split != 0) channel->SplitAt(split);
  channel->CloseAfterPending();
  channel->m_onWait = [&clock](uint32_t ms) { clock.Advance(ms); };
  COneChannelConnector connector(std::move(channel));
  CPopClient client;
  client.SetConnector(&connector);
  EXPECT_TRUE(client.Login("127.0.0.1", 110, "u", "p").LoggedIn());
  return client.Retrieve(1, sink);
}

struct SinkCase {
  const char* name;
  std::string reply;  // the RETR reply as the server sends it
  std::string status;
  int64_t announced;
  std::string message;  // the message the pieces make; with the reply whole
};

void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

class PopMessageSinkTest : public ::testing::TestWithParam<SinkCase> {};

TEST_P(PopMessageSinkTest, PiecesMakeTheBufferedMessageAtEveryCut) {
  const SinkCase& c = GetParam();
  const bool bComplete = !c.message.empty() || c.reply.ends_with("\r\n.\r\n");
  for (size_t split = 0; split < kLogin.size() + c.reply.size() && !HasFailure(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    CCollectingSink pieces;
    CPopBufferedMessage buffered;
    EXPECT_EQ(RetrieveCut(c.reply, split, pieces), bComplete ? 1 : 0);
    EXPECT_EQ(RetrieveCut(c.reply, split, buffered), bComplete ? 1 : 0);
    EXPECT_EQ(pieces.m_nEnds, 1);
    EXPECT_EQ(pieces.m_bComplete, bComplete);
    EXPECT_EQ(pieces.m_nBegins, 1);
    EXPECT_EQ(pieces.m_strStatusLine, c.status);
    EXPECT_EQ(pieces.m_nAnnounced, c.announced);
    if (!bComplete) continue;
    EXPECT_EQ(pieces.m_strMessage, c.message);
    EXPECT_EQ(buffered.m_strReply, c.status + "\r\n" + c.message + ".\r\n");
    EXPECT_EQ(buffered.m_nStatusLineBytes, c.status.size() + 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PopMessageSinkTest,
    ::testing::Values(
        SinkCase{"Plain", "+OK 12 octets\r\nSubject: x\r\n\r\nbody\r\n.\r\n", "+OK 12 octets", 12,
                 "Subject: x\r\n\r\nbody\r\n"},
        // Stuffed dots at the start, in the middle and on the last line; a
        // dot inside a line and a line of only "." stuffed.
        SinkCase{"Stuffed", "+OK\r\n..a\r\nb.c\r\n...\r\n..\r\nd\r\n..e\r\n.\r\n", "+OK", -1,
                 ".a\r\nb.c\r\n..\r\n.\r\nd\r\n.e\r\n"},
        // Only CR LF begins a line: after a bare LF both dots stay.
        SinkCase{"BareLineFeedsBeginNoLines", "+OK 5 octets\r\n..\nx\n..y\r\n.\r\n", "+OK 5 octets", 5,
                 ".\nx\n..y\r\n"},
        SinkCase{"EmptyMessage", "+OK 0 octets\r\n.\r\n", "+OK 0 octets", 0, ""},
        // Cut off before the end: the end is told, incomplete.
        SinkCase{"CutOff", "+OK\r\n..a\r\nhal", "+OK", -1, ""}),
    [](const ::testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

}  // namespace
