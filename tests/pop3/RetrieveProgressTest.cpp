// How far a RETR has got, as CPopClient tells its transfer progress: on the
// test clock, with the server's reply arriving in pieces after silences. The
// client sends and receives the same bytes whether anyone listens or not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/MemoryChannel.h"
#include "pop3/PopClient.h"
#include "support/FakeClock.h"
#include "ui/TransferProgress.h"

namespace {

struct Told {
  int64_t nDone;
  int64_t nTotal;
  uint32_t nAtMs;  // since the RETR began
  bool operator==(const Told&) const = default;
};

void PrintTo(const Told& t, std::ostream* os) { *os << "(" << t.nDone << ", " << t.nTotal << " @" << t.nAtMs << ")"; }

struct Piece {
  std::string bytes;
  uint32_t silenceMs;  // before these bytes
};

struct ProgressCase {
  const char* name;
  std::vector<Piece> reply;
  bool bCloses;  // the server closes after the last piece
  int nResult;
  std::vector<Told> told;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class CRecordingListener final : public ITransferListener {
 public:
  explicit CRecordingListener(CFakeClock& clock) : m_clock(clock) {}
  void OnTransferProgress(int64_t nDone, int64_t nTotal) override {
    m_told.push_back({nDone, nTotal, m_clock.TickCount() - m_nStart});
  }
  CFakeClock& m_clock;
  uint32_t m_nStart = 0;
  std::vector<Told> m_told;
};

class COneChannelConnector final : public IChannelConnector {
 public:
  explicit COneChannelConnector(std::unique_ptr<CMemoryChannel> channel) : m_pChannel(std::move(channel)) {}
  std::unique_ptr<IChannel> Connect(const std::string&, int, uint32_t) override { return std::move(m_pChannel); }

 private:
  std::unique_ptr<CMemoryChannel> m_pChannel;
};

struct Outcome {
  int nResult = -1;
  std::string strMessage;
  std::string strSent;
  std::vector<std::string> mismatches;
  std::vector<Told> told;
};

Outcome Retrieve(const ProgressCase& c, bool bListening) {
  CFakeClock clock(2024, 4, 1, 9, 0, 0);
  clock.SetTick(0xFFFFFFC0u);  // the tick counter wraps during the transfer
  std::string reply;
  std::vector<std::pair<size_t, uint32_t>> silences;
  const std::string before = "+OK ready\r\n+OK\r\n+OK in\r\n";
  for (const Piece& piece : c.reply) {
    if (piece.silenceMs != 0) silences.emplace_back(before.size() + reply.size(), piece.silenceMs);
    reply += piece.bytes;
  }
  auto channel = std::make_unique<CMemoryChannel>(std::vector<CMemoryChannel::Step>{
      {"", "+OK ready\r\n"}, {"user u\r\n", "+OK\r\n"}, {"pass p\r\n", "+OK in\r\n"}, {"retr 7\r\n", reply}});
  CMemoryChannel* pChannel = channel.get();
  for (const auto& [at, ms] : silences) pChannel->SilenceAt(at, ms);
  if (c.bCloses) pChannel->CloseAfterPending();
  pChannel->m_onWait = [&clock](uint32_t ms) { clock.Advance(ms); };
  COneChannelConnector connector(std::move(channel));

  CTransferProgress progress;
  CRecordingListener listener(clock);
  progress.SetListener(bListening ? &listener : nullptr);
  CPopClient client;
  client.SetConnector(&connector);
  client.SetTransferProgress(&progress);
  Outcome outcome;
  EXPECT_TRUE(client.Login("mail.example", 110, "u", "p").LoggedIn());
  listener.m_nStart = clock.TickCount();
  outcome.nResult = client.Retrieve(7, outcome.strMessage);
  outcome.strSent = pChannel->m_strSent;
  outcome.mismatches = pChannel->m_mismatches;
  outcome.told = listener.m_told;
  return outcome;
}

class RetrieveProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(RetrieveProgressTest, TellsPacedCountsAndTheEnd) {
  const ProgressCase& c = GetParam();
  const Outcome heard = Retrieve(c, true);
  EXPECT_EQ(heard.nResult, c.nResult);
  EXPECT_EQ(heard.told, c.told);
  EXPECT_TRUE(heard.mismatches.empty());

  const Outcome unheard = Retrieve(c, false);
  EXPECT_TRUE(unheard.told.empty());
  EXPECT_EQ(unheard.nResult, heard.nResult);
  EXPECT_EQ(unheard.strSent, heard.strSent);
  EXPECT_EQ(unheard.strMessage, heard.strMessage);
}

// Four message lines of ten bytes: a 40-byte message.
const std::string kLine = "12345678\r\n";

INSTANTIATE_TEST_SUITE_P(
    Retrieve, RetrieveProgressTest,
    ::testing::Values(
        // Told once 100 ms have passed since the last time (60 ms apart,
        // so every second piece), and at the end with done == total.
        ProgressCase{"AnnouncedSize",
                     {{"+OK 40 octets\r\n" + kLine, 0}, {kLine, 60}, {kLine, 60}, {kLine + ".\r\n", 60}},
                     false,
                     1,
                     {{30, 40, 120}, {40, 40, 180}}},
        ProgressCase{"SizeInOnePiece", {{"+OK 40 octets\r\n" + kLine + kLine + kLine + kLine + ".\r\n", 0}}, false, 1,
                     {{40, 40, 0}}},
        // Without a size the total is -1 until the end gives the message's.
        ProgressCase{"NoSizeAnnounced",
                     {{"+OK message follows\r\n" + kLine, 0}, {kLine, 60}, {kLine, 60}, {kLine + ".\r\n", 60}},
                     false,
                     1,
                     {{30, -1, 120}, {40, 40, 180}}},
        ProgressCase{"SizeWithoutItsUnitIsNoSize", {{"+OK 40\r\n" + kLine + kLine + kLine + kLine + ".\r\n", 0}},
                     false, 1, {{40, 40, 0}}},
        // A server that sends more than it said never shows more than all.
        ProgressCase{"MoreThanAnnounced",
                     {{"+OK 20 octets\r\n" + kLine, 0}, {kLine, 60}, {kLine, 60}, {kLine + ".\r\n", 60}},
                     false,
                     1,
                     {{20, 20, 120}, {20, 20, 180}}},
        // A message shorter than it said: the end tells the bytes that came.
        ProgressCase{"LessThanAnnounced", {{"+OK 900 octets\r\n" + kLine, 0}, {kLine + ".\r\n", 60}}, false, 1,
                     {{20, 900, 60}}},
        // Cut off: the end is told with what did arrive.
        ProgressCase{"ClosedMidway", {{"+OK 40 octets\r\n" + kLine, 0}, {kLine, 60}, {kLine, 60}}, true, 0,
                     {{30, 40, 120}, {30, 40, 120}}},
        ProgressCase{"Refused", {{"-ERR no such message\r\n", 0}}, false, 0, {{0, -1, 0}}}));

TEST(AnnouncedOctetsTest, ReadsOnlyASizeInOctets) {
  const std::pair<const char*, int64_t> kCases[] = {
      {"+OK 1234 octets", 1234},
      {"+OK 0 octets", 0},
      {"+OK  77 OCTETS follow", 77},
      {"+OK 20971520 octets", 20971520},
      {"+OK 1234", -1},
      {"+OK 1234 bytes", -1},
      {"+OK message follows", -1},
      {"+OK octets", -1},
      {"-ERR 12 octets", -1},
      {"+OK -5 octets", -1},
      {"+OK 99999999999999999999 octets", -1},
  };
  for (const auto& [line, size] : kCases) EXPECT_EQ(AnnouncedOctets(line), size) << line;
}

}  // namespace
