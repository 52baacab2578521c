// SIZE with MAIL FROM: the message's size announced to a server that
// offers it, and a message over the server's declared limit never sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "SessionTestSupport.h"
#include "mime/SmtpMessage.h"

namespace {

// Sends one fixed message to servers that differ only in how they declare SIZE, and checks the
// announced size and the refusal of a message over the limit. The message is composed once
// beforehand to learn its size, from which the EHLO reply and the expected steps are built, and
// then again by SendMessage. Both must give identical text, so they share this content and the
// same clock time.
void FillMessage(CSmtpMessage& message) {
  message.m_strSender = "a@example.com";
  message.m_strTo = "b@example.com";
  message.m_strSubject = "size";
  // A line that begins with a dot: stuffed on the way, not counted.
  CSmtpMsgPart body(".hidden\r\nhello\r\n", "text/plain", "us-ascii");
  message.AddBody(body);
}

// The composed message at the harness's clock, as SendMessage makes it.
std::string Composed() {
  CFakeClock clock{2026, 4, 1, 9, 0, 0};
  CSmtpMessage message;
  FillMessage(message);
  std::string text;
  EXPECT_TRUE(message.ComposeToBuffer(text));
  return text;
}

enum class Offer { kNone, kBare, kZero, kLimit };

struct SizeCase {
  const char* name;
  Offer eOffer;
  // Relative to the size, so the rows stay on the boundary when the message changes.
  int64_t nLimitPastSize;  // kLimit: the declared limit minus the size
  bool bAnnounced;         // MAIL FROM carries SIZE=
  bool bTooLarge;          // refused before MAIL FROM
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class SessionSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(SessionSizeTest, AnnouncesTheSizeAndKeepsToTheLimit) {
  const SizeCase& c = GetParam();
  const std::string text = Composed();
  const uint64_t size = text.size();
  // Added as signed numbers so that -1 works: a size of 500 gives a limit of 499. Only kLimit rows
  // use the result.
  const uint64_t limit = static_cast<uint64_t>(static_cast<int64_t>(size) + c.nLimitPastSize);
  std::string ehlo = "250-test\r\n";
  switch (c.eOffer) {
    case Offer::kNone: break;
    case Offer::kBare: ehlo += "250-SIZE\r\n"; break;
    case Offer::kZero: ehlo += "250-SIZE 0\r\n"; break;
    case Offer::kLimit: ehlo += "250-SIZE " + std::to_string(limit) + "\r\n"; break;
  }
  ehlo += "250 HELP\r\n";
  Steps steps{{"", "220 test ESMTP\r\n"}, {HelloLine("EHLO"), ehlo}};
  if (!c.bTooLarge) {
    const std::string mailFrom =
        "MAIL FROM: <a@example.com>" + (c.bAnnounced ? " SIZE=" + std::to_string(size) : std::string()) + "\r\n";
    steps.push_back({mailFrom, "250 ok\r\n"});
    steps.push_back({"RCPT TO: <b@example.com>\r\n", "250 ok\r\n"});
    steps.push_back({"DATA\r\n", "354 go ahead\r\n"});
    // Stuffing adds a dot to a line that begins with one, so more bytes travel than SIZE
    // announced. The closing dot line is not counted either.
    steps.push_back({Stuffed(text) + "\r\n.\r\n", "250 queued\r\n"});
  }
  steps.push_back(QuitStep());

  CSessionHarness h(steps, {});
  ASSERT_TRUE(h.Connect().Succeeded());
  CSmtpMessage message;
  FillMessage(message);
  const CSmtpResult result = h.m_session.SendMessage(message);
  if (c.bTooLarge) {
    // No code and no text, because the session refuses by itself before asking the server.
    EXPECT_EQ(Of(result), (Outcome{SmtpOutcome::kTooLarge, -1, ""}));
    EXPECT_EQ(h.m_session.MessageSize(), size);
    EXPECT_EQ(h.m_session.ServerSizeLimit(), limit);
  } else {
    EXPECT_EQ(Of(result), Accepted(250, "250 queued"));
  }
  // Holds for both branches: a message that is too large costs nothing but itself, and the
  // connection can still be used.
  EXPECT_TRUE(h.m_session.IsReady());
  h.m_session.Close();
  h.ExpectFollowed(h.Channel());
}

// The limit is inclusive: equal to the size is sent, one byte less is not. A bare SIZE and SIZE 0
// both announce the size without limiting it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SessionSizeTest,
    testing::Values(SizeCase{"NotOfferedSendsTheCommandsAsBefore", Offer::kNone, 0, false, false},
                    SizeCase{"OfferedWithoutALimit", Offer::kBare, 0, true, false},
                    SizeCase{"OfferedWithZeroForNoLimit", Offer::kZero, 0, true, false},
                    SizeCase{"LimitAboveTheSize", Offer::kLimit, 1000, true, false},
                    SizeCase{"LimitEqualToTheSize", Offer::kLimit, 0, true, false},
                    SizeCase{"LimitOneBelowTheSizeSendsNothing", Offer::kLimit, -1, false, true}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
