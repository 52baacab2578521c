// Framing replies as their bytes arrive, cutting the subject out of a TOP
// reply, and the arguments that may go into a command line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "pop3/PopClient.h"
#include "pop3/PopReplyReader.h"

namespace {

using namespace std::string_literals;

struct ReaderCase {
  const char* name;
  PopReplyKind kind;
  std::string bytes;
  PopReplyStatus status;
  std::string text;  // Text() at the end
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Feeds 'bytes' in the pieces that 'cuts' (ascending offsets) make.
void FeedInPieces(CPopReplyReader& reader, const std::string& bytes, const std::vector<size_t>& cuts) {
  size_t from = 0;
  for (size_t cut : cuts) {
    const PopReplyStatus status = reader.Feed(std::string_view(bytes).substr(from, cut - from));
    EXPECT_EQ(status, reader.Status());
    from = cut;
  }
  const PopReplyStatus status = reader.Feed(std::string_view(bytes).substr(from));
  EXPECT_EQ(status, reader.Status());
}

class PopReplyReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// The outcome must not depend on how the bytes were cut into pieces.
TEST_P(PopReplyReaderTest, SameOutcomeHoweverTheBytesArrive) {
  const ReaderCase& c = GetParam();
  std::vector<std::vector<size_t>> cuttings{{}};
  std::vector<size_t> everyByte;
  for (size_t at = 1; at < c.bytes.size(); ++at) {
    cuttings.push_back({at});
    everyByte.push_back(at);
  }
  cuttings.push_back(everyByte);
  for (const std::vector<size_t>& cuts : cuttings) {
    SCOPED_TRACE(cuts.size() == 1 ? "cut at " + std::to_string(cuts[0]) : std::to_string(cuts.size()) + " cuts");
    CPopReplyReader reader(c.kind);
    FeedInPieces(reader, c.bytes, cuts);
    EXPECT_EQ(reader.Status(), c.status);
    EXPECT_EQ(reader.Text(), c.text);
    if (reader.Status() != PopReplyStatus::kNeedMore) {
      // What comes after the end does not belong to the reply.
      EXPECT_EQ(reader.Feed("+OK more\r\n.\r\n"), c.status);
      EXPECT_EQ(reader.Text(), c.text);
    }
  }
}

constexpr PopReplyKind kLine = PopReplyKind::kSingleLine;
constexpr PopReplyKind kLines = PopReplyKind::kMultiLine;
constexpr PopReplyStatus kMore = PopReplyStatus::kNeedMore;
constexpr PopReplyStatus kDone = PopReplyStatus::kComplete;
constexpr PopReplyStatus kNo = PopReplyStatus::kNegative;

INSTANTIATE_TEST_SUITE_P(
    Replies, PopReplyReaderTest,
    ::testing::Values(
        ReaderCase{"Line", kLine, "+OK 1 2\r\n", kDone, "+OK 1 2\r\n"},
        ReaderCase{"LineEndsAtItsFirstLineEnd", kLine, "+OK\r\n+OK\r\n", kDone, "+OK\r\n"},
        ReaderCase{"NegativeLine", kLine, "-ERR x\r\n", kNo, "-ERR x\r\n"},
        ReaderCase{"LowerCaseOkIsNegative", kLine, "+ok\r\n", kNo, "+ok\r\n"},
        ReaderCase{"LineWithoutItsEnd", kLine, "+OK 1 2\r", kMore, "+OK 1 2\r"},
        ReaderCase{"BareLfEndsNoLine", kLine, "+OK\n", kMore, "+OK\n"},
        ReaderCase{"NothingYet", kLine, "", kMore, ""},
        ReaderCase{"EmptyMessage", kLines, "+OK\r\n.\r\n", kDone, "+OK\r\n.\r\n"},
        ReaderCase{"Message", kLines, "+OK\r\nbody\r\n.\r\n-ERR next", kDone, "+OK\r\nbody\r\n.\r\n"},
        ReaderCase{"StuffedDotLineIsNoEnd", kLines, "+OK\r\n..\r\n.x\r\n", kMore, "+OK\r\n..\r\n.x\r\n"},
        ReaderCase{"DotInsideALineIsNoEnd", kLines, "+OK\r\na.\r\n", kMore, "+OK\r\na.\r\n"},
        // A negative status line ends the reply without a terminating line.
        ReaderCase{"NegativeStatusLine", kLines, "-ERR no such message\r\n", kNo, "-ERR no such message\r\n"},
        ReaderCase{"NegativeStatusLineAndMore", kLines, "-ERR no\r\nx\r\n.\r\n", kNo, "-ERR no\r\n"},
        ReaderCase{"StatusLineNotComplete", kLines, "-ERR no", kMore, "-ERR no"},
        // 0x81 0x81 pairs up: the bytes before the terminator are whole
        // characters.
        ReaderCase{"DoubleByteTextBeforeTheEnd", kLines, "+OK\r\n＝＝\r\n.\r\n", kDone, "+OK\r\n＝＝\r\n.\r\n"},
        ReaderCase{"LeadByteBeforeTheEnd", kLines, "+OK\r\nx\x81\r\n.\r\n", kDone, "+OK\r\nx\x81\r\n.\r\n"},
        ReaderCase{"NulBytes", kLines, "+OK\r\n\0\r\n.\r\n"s, kDone, "+OK\r\n\0\r\n.\r\n"s}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(UndoDotStuffingTest, TakesOneDotOffEachStuffedLine) {
  struct {
    std::string wire;
    std::string message;
  } cases[] = {
      {"+OK\r\n..a\r\n...\r\n..\r\n.\r\n", "+OK\r\n.a\r\n..\r\n.\r\n.\r\n"},
      // The status line and inner dots are kept.
      {".OK\r\nb.c\r\n.\r\n", ".OK\r\nb.c\r\n.\r\n"},
      {"+OK\r\n..\nbare\n.\r\n", "+OK\r\n.\nbare\n.\r\n"},
      {"+OK no line end", "+OK no line end"},
  };
  for (auto& c : cases) {
    std::string text = c.wire;
    UndoDotStuffing(text);
    EXPECT_EQ(text, c.message) << c.wire;
  }
}

struct SubjectCase {
  const char* name;
  std::string reply;
  std::string subject;
};

class CutSubjectTest : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(CutSubjectTest, TakesTheRawValue) { EXPECT_EQ(CutSubject(GetParam().reply), GetParam().subject); }

INSTANTIATE_TEST_SUITE_P(
    Headers, CutSubjectTest,
    ::testing::Values(
        SubjectCase{"BlankAfterColon", "+OK\r\nSubject: Hello\r\n\r\n.\r\n", "Hello"},
        // One byte after the colon is skipped, whatever it is.
        SubjectCase{"NoBlank", "+OK\r\nSubject:Hello\r\n\r\n.\r\n", "ello"},
        SubjectCase{"EmptyValue", "+OK\r\nSubject:\r\n\r\n.\r\n", ""},
        SubjectCase{"NoSubjectLine", "+OK\r\nFrom: a\r\n\r\n.\r\n", ""},
        SubjectCase{"NotTrimmed", "+OK\r\nSubject:  two  \r\n.\r\n", " two  "},
        SubjectCase{"FoldedLineNotJoined", "+OK\r\nSubject: first\r\n second\r\n.\r\n", "first"},
        SubjectCase{"LongerNameFirst", "+OK\r\nX-Subject: decoy\r\nSubject: real\r\n.\r\n", "decoy"},
        SubjectCase{"CaseMatters", "+OK\r\nsubject: low\r\nSubject: up\r\n.\r\n", "up"},
        // 0x82 0x53 is one double-byte character: its trail byte "S" does
        // not begin "Subject:".
        SubjectCase{"TrailByteIsNoMatch", "+OK\r\nX: \x82Subject: no\r\nSubject: yes\r\n.\r\n", "yes"},
        SubjectCase{"NoLineEnd", "+OK\r\nSubject: cut", ""}),
    [](const ::testing::TestParamInfo<SubjectCase>& info) { return std::string(info.param.name); });

TEST(CommandArgumentTest, LineBreaksAndNulNeverGoIntoACommand) {
  EXPECT_TRUE(IsSafeCommandArgument("alice"));
  EXPECT_TRUE(IsSafeCommandArgument(""));
  EXPECT_TRUE(IsSafeCommandArgument("パス word\t%s"));
  for (const std::string& bad : {"a\rb"s, "a\nb"s, "a\0b"s, "a\r\nquit"s}) {
    EXPECT_FALSE(IsSafeCommandArgument(bad)) << bad;
  }
}

}  // namespace
