/*
 * Feeds SMTP replies to the reply scanner in packets and checks when it calls a reply whole, which
 * bytes belong to it and what code it carries. Each packet is appended to one growing buffer and
 * the scanner is handed the whole buffer every time, so one scanner follows one reply from its
 * first byte. A second test floods it with replies that never finish and expects it to give up.
 */
#include "smtp/SmtpReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ReplyCase {
  const char* name;
  std::vector<std::string> packets;  // as they arrive
  bool bComplete;                    // after the last packet (never before)
  std::string strText;
  int nCode;
};

class SmtpReplyScannerTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(SmtpReplyScannerTest, RecognisesTheWholeReply) {
  const ReplyCase& c = GetParam();
  CSmtpReplyScanner scanner;
  std::string received;
  for (size_t i = 0; i < c.packets.size(); ++i) {
    received += c.packets[i];
    const bool done = scanner.Feed(received);
    if (i + 1 < c.packets.size()) {
      ASSERT_FALSE(done) << "complete too early, after packet " << i;
    } else {
      ASSERT_EQ(done, c.bComplete);
    }
  }
  // An unfinished reply has no length or code to compare; the "" and 0 in those rows are never
  // read.
  if (!c.bComplete) return;
  // TextLength leaves out the line end of the last line but keeps those between lines: for
  // "250-a\r\n250 b\r\n" it is 12, not 14.
  EXPECT_EQ(received.substr(0, scanner.TextLength()), c.strText);
  EXPECT_EQ(scanner.Code(), c.nCode);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SmtpReplyScannerTest,
    testing::Values(
        ReplyCase{"OneLine", {"250 OK\r\n"}, true, "250 OK", 250},
        ReplyCase{"CodeAlone", {"250\r\n"}, true, "250", 250},
        ReplyCase{"BareLineFeed", {"220 ready\n"}, true, "220 ready", 220},
        ReplyCase{"MultiLineInOnePacket", {"250-host\r\n250-SIZE\r\n250 HELP\r\n"}, true,
                  "250-host\r\n250-SIZE\r\n250 HELP", 250},
        ReplyCase{"MultiLineOneLinePerPacket", {"250-host\r\n", "250-SIZE\r\n", "250 HELP\r\n"}, true,
                  "250-host\r\n250-SIZE\r\n250 HELP", 250},
        ReplyCase{"SplitInsideLinesAndLineEnds", {"25", "0-a\r", "\n250", " b\r", "\n"}, true,
                  "250-a\r\n250 b", 250},
        ReplyCase{"CodeOfTheLastLine", {"250-first\r\n550 last\r\n"}, true, "250-first\r\n550 last", 550},
        ReplyCase{"BytesAfterTheReplyAreNotPartOfIt", {"354 go ahead\r\n250 stray\r\n"}, true, "354 go ahead",
                  354},
        ReplyCase{"NotDigits", {"hello\r\n"}, true, "hello", -1},
        ReplyCase{"TwoDigits", {"25\r\n"}, true, "25", -1},
        ReplyCase{"EmptyLine", {"\r\n"}, true, "", -1},
        ReplyCase{"ContinuationThenGarbage", {"250-a\r\n", "junk\r\n"}, true, "250-a\r\njunk", -1},
        ReplyCase{"LongReply", {"250 " + std::string(3000, 'x') + "\r\n"}, true, "250 " + std::string(3000, 'x'),
                  250},
        // A code is exactly three digits, then a blank, a hyphen or the end.
        ReplyCase{"FourDigits", {"2500 nonsense\r\n"}, true, "2500 nonsense", -1},
        ReplyCase{"DigitsRunIntoText", {"250OK\r\n"}, true, "250OK", -1},
        ReplyCase{"TabAfterCode", {"250\tOK\r\n"}, true, "250\tOK", -1},
        ReplyCase{"FourDigitContinuationIsTheLastLine", {"2500-a\r\n250 b\r\n"}, true, "2500-a", -1},
        ReplyCase{"LineAtTheCap", {"250 " + std::string(65532, 'x') + "\r\n"}, true,
                  "250 " + std::string(65532, 'x'), 250},
        ReplyCase{"NoLineEndYet", {"220 rea"}, false, "", 0},
        ReplyCase{"OnlyContinuationLines", {"250-a\r\n250-b\r\n"}, false, "", 0}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// Servers that never end a line or a reply: the scanner gives up past its
// caps, however the bytes arrive, and stays given up.
TEST(SmtpReplyCapTest, GivesUpPastTheCaps) {
  struct {
    const char* name;
    std::string unit;
  } cases[] = {
      {"EndlessLine", std::string(4096, 'x')},
      {"EndlessContinuationLines", "250-" + std::string(60, 'c') + "\r\n"},
      {"LongContinuationLines", "250-" + std::string(40000, 'c') + "\r\n"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1000}, size_t{65536}}) {
      CSmtpReplyScanner scanner;
      std::string received = "250-first\r\n";
      bool done = scanner.Feed(received);
      std::string flood;
      while (flood.size() < 3 * CSmtpReplyScanner::kMaxReplyBytes) flood += c.unit;
      size_t fed = 0;
      // The bound on fed ends the loop even if the scanner never gives up, and keeps fed a valid
      // position: append throws std::out_of_range for a start past the end of flood.
      while (!done && !scanner.TooLong() && fed < flood.size()) {
        received.append(flood, fed, piece);
        fed += piece;
        done = scanner.Feed(received);
      }
      EXPECT_FALSE(done) << c.name;
      EXPECT_TRUE(scanner.TooLong()) << c.name;
      // Giving up must come in time, within about one piece and one unit past the cap, and not
      // merely by the end of a flood three times that size.
      EXPECT_LE(received.size(), CSmtpReplyScanner::kMaxReplyBytes + piece + c.unit.size()) << c.name;
      // A proper last line arrives now. If the verdict did not last, the scanner could take this
      // line as the end of the reply.
      received += "\r\n250 end\r\n";
      EXPECT_FALSE(scanner.Feed(received)) << c.name;
    }
  }
  // A line of 64 KiB + 1 bytes passes the line cap even when its end came.
  CSmtpReplyScanner scanner;
  // The 4 bytes of "250 " and 65533 of text make 65537. The table's LineAtTheCap has one less,
  // 65536, and passes, so the two pin the limit from both sides.
  EXPECT_FALSE(scanner.Feed("250 " + std::string(65533, 'x') + "\r\n"));
  EXPECT_TRUE(scanner.TooLong());
}

}  // namespace
