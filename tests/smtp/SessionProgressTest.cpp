// How far the composed text has gone out, as CSmtpSession tells its transfer
// progress: over a transcript on the test clock, on a slow link where every
// 1024-byte piece takes 30 ms, and with a host's listener that calls the
// send off. The session sends the same bytes whether anyone listens or not.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "mime/SmtpMessage.h"
#include "ui/TransferProgress.h"

namespace {

struct Told {
  int64_t nDone;
  int64_t nTotal;
  bool operator==(const Told&) const = default;
};

void PrintTo(const Told& t, std::ostream* os) { *os << "(" << t.nDone << ", " << t.nTotal << ")"; }

class CRecordingListener final : public ITransferListener {
 public:
  void OnTransferProgress(int64_t nDone, int64_t nTotal) override { m_told.push_back({nDone, nTotal}); }
  std::vector<Told> m_told;
};

void FillLongMessage(CSmtpMessage& message) {
  message.m_strSender = "a@example.com";
  message.m_strTo = "b@example.com";
  message.m_strSubject = "long";
  std::string body;
  for (int line = 0; line < 200; ++line) body += "line " + std::to_string(line) + " of a long body of text\r\n";
  CSmtpMsgPart part(body.c_str(), "text/plain", "us-ascii");
  message.AddBody(part);
}

std::string ComposedText() {
  CFakeClock clock{2026, 4, 1, 9, 0, 0};
  CSmtpMessage message;
  FillLongMessage(message);
  std::string text;
  EXPECT_TRUE(message.ComposeToBuffer(text));
  return text;
}

struct ProgressCase {
  const char* name;
  const char* pszDataReply;  // to DATA
  const char* pszTextReply;  // to the text (null: the text is cut short)
  int nStopAfter;            // pieces before the host's listener calls the send off (0: never)
  Outcome result;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class SessionProgressTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(SessionProgressTest, TellsPacedCountsOfTheComposedText) {
  const ProgressCase& c = GetParam();
  const std::string composed = ComposedText();
  const int64_t total = static_cast<int64_t>(composed.size()) + 2;  // with the line break ending it
  const std::string text = Stuffed(composed) + "\r\n.\r\n";
  const bool bDataAccepted = c.pszDataReply[0] == '3';

  std::string sent[2];
  for (int listening = 0; listening < 2; ++listening) {
    SCOPED_TRACE(listening ? "listening" : "nobody listening");
    Steps steps = Join({Opening(), {{"MAIL FROM: <a@example.com>\r\n", "250 ok\r\n"},
                                    {"RCPT TO: <b@example.com>\r\n", "250 ok\r\n"},
                                    {"DATA\r\n", c.pszDataReply}}});
    if (bDataAccepted && c.nStopAfter == 0) steps.push_back({text, c.pszTextReply});
    CSessionHarness h(steps, Split{});
    h.m_bServerCloses = c.nStopAfter != 0 || !bDataAccepted;
    // A slow link: each 1024-byte piece of the text keeps it busy for 30 ms
    // before the next can follow.
    const size_t textAt = ClientBytes(steps).size() - (steps.back().strExpect == text ? text.size() : 0);
    int pieces = 0;
    h.m_afterSend = [&](CMemoryChannel& channel) {
      if (channel.m_strSent.size() <= textAt) return;
      if (++pieces > 1) h.m_clock.Advance(30);
      if (pieces == c.nStopAfter) h.m_session.CancelExchange();
    };
    CTransferProgress progress;
    CRecordingListener listener;
    progress.SetListener(listening ? &listener : nullptr);
    h.m_session.SetTransferProgress(&progress);
    ASSERT_TRUE(h.Connect().Succeeded());
    CSmtpMessage message;
    FillLongMessage(message);
    EXPECT_EQ(Of(h.m_session.SendMessage(message)), c.result);
    sent[listening] = h.Channel().m_strSent;
    h.m_session.SetTransferProgress(nullptr);

    if (!listening) continue;
    std::vector<Told> expected;
    if (bDataAccepted) {
      // 30 ms a piece: told at every fourth piece, 120 ms after the last.
      const int pieces = c.nStopAfter != 0 ? c.nStopAfter : static_cast<int>((text.size() + 1023) / 1024);
      for (int piece = 5; piece <= pieces; piece += 4) expected.push_back({std::min<int64_t>(piece * 1024, total), total});
      // The end: all of it once the server took it, else what went out.
      const int64_t gone = std::min<int64_t>(static_cast<int64_t>(pieces) * 1024, total);
      expected.push_back({c.result.eOutcome == SmtpOutcome::kSuccess ? total : gone, total});
    }
    EXPECT_EQ(listener.m_told, expected);
  }
  EXPECT_EQ(sent[1], sent[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Data, SessionProgressTest,
    testing::Values(ProgressCase{"Accepted", "354 go on\r\n", "250 queued\r\n", 0, Accepted(250, "250 queued")},
                    // Refused once all of it went out: all of it was sent.
                    ProgressCase{"RefusedAfterTheText", "354 go on\r\n", "554 no thanks\r\n", 0,
                                 Refused(554, "554 no thanks")},
                    ProgressCase{"CalledOffAfterSixPieces", "354 go on\r\n", nullptr, 6, NoReply()},
                    // Nothing of the text goes out, and nothing is told.
                    ProgressCase{"DataRefused", "554 no data\r\n", nullptr, 0, Refused(554, "554 no data")}));

}  // namespace
