// Framing replies as their bytes arrive, reading the subject of a TOP
// reply, and the arguments that may go into a command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pop3/PopClient.h"
#include "mime/MimeFieldValue.h"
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
        ReaderCase{"DotsBeforeTheEnd", kLines, "+OK\r\n.a.\r\n..\r\n.\r\n.\r\n", kDone,
                   "+OK\r\n.a.\r\n..\r\n.\r\n"},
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

// Replies that pass their caps, fed in pieces of 'piece' bytes: the reply
// ends as kTooLong as soon as the cap is passed, keeping no more than a line
// of what came.
struct CapCase {
  const char* name;
  PopReplyKind kind;
  std::string head;    // sent first
  char filler;         // then this byte, without end
  size_t fillerBytes;  // so many
  PopReplyStatus status;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class PopReplyCapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(PopReplyCapTest, EndsAtTheCap) {
  const CapCase& c = GetParam();
  for (size_t piece : {size_t{1} << 16, size_t{1000003}}) {
    CPopReplyReader reader(c.kind);
    reader.Feed(c.head);
    const std::string chunk(piece, c.filler);
    size_t fed = 0;
    while (fed < c.fillerBytes && reader.Status() == PopReplyStatus::kNeedMore) {
      const size_t n = std::min(piece, c.fillerBytes - fed);
      reader.Feed(std::string_view(chunk).substr(0, n));
      fed += n;
    }
    EXPECT_EQ(reader.Status(), c.status) << "pieces of " << piece;
    if (c.status == PopReplyStatus::kTooLong) {
      EXPECT_LE(reader.Text().size(), CPopReplyReader::kMaxLineBytes);
      // Stopped right past the cap, not at the end of the flood.
      EXPECT_LE(fed, reader.Cap() + piece);
    }
  }
}

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Caps, PopReplyCapTest,
    ::testing::Values(
        CapCase{"EndlessLine", PopReplyKind::kSingleLine, "+OK ", 'x', 2 * kMiB, PopReplyStatus::kTooLong},
        CapCase{"LineJustBelowTheCap", PopReplyKind::kSingleLine, "+OK ", 'x', 64 * kKiB - 7,
                PopReplyStatus::kNeedMore},
        CapCase{"EndlessStatusLineOfTop", PopReplyKind::kMultiLine, "+OK ", 'x', 2 * kMiB, PopReplyStatus::kTooLong},
        CapCase{"EndlessStatusLineOfRetr", PopReplyKind::kMessage, "+OK ", 'x', 2 * kMiB, PopReplyStatus::kTooLong},
        CapCase{"EndlessTop", PopReplyKind::kMultiLine, "+OK\r\n", 'h', 20 * kMiB, PopReplyStatus::kTooLong},
        CapCase{"TopBelowItsCap", PopReplyKind::kMultiLine, "+OK\r\n", 'h', 15 * kMiB, PopReplyStatus::kNeedMore},
        // Twice the announced 1000 bytes plus 64 KiB.
        CapCase{"MessagePastItsAnnouncedSize", PopReplyKind::kMessage, "+OK 1000 octets\r\n", 'm', 70 * kKiB,
                PopReplyStatus::kTooLong},
        CapCase{"MessageWithinItsAnnouncedSize", PopReplyKind::kMessage, "+OK 1000 octets\r\n", 'm', 60 * kKiB,
                PopReplyStatus::kNeedMore},
        // Announcing nothing, a message may be far larger than TOP's cap.
        CapCase{"MessageWithoutAnnouncedSize", PopReplyKind::kMessage, "+OK\r\n", 'm', 40 * kMiB,
                PopReplyStatus::kNeedMore},
        CapCase{"NegativeReplyIsNotCapped", PopReplyKind::kMessage, "-ERR no\r\n", 'x', kMiB,
                PopReplyStatus::kNegative}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// Bytes received straight into the reply's buffer, in the room it offers,
// end the reply exactly as feeding them does, and never make the buffer
// grow behind the reader's back or pass the cap.
TEST(PopReplyCapTest, ReceivingIntoTheBufferEndsAsFeedingDoes) {
  struct {
    PopReplyKind kind;
    std::string bytes;
  } cases[] = {
      {PopReplyKind::kMessage, "+OK 100 octets\r\n" + std::string(100, 'm') + "\r\n.\r\n+OK next"},
      {PopReplyKind::kMessage, "+OK 10 octets\r\n" + std::string(300 * kKiB, 'm')},  // past its cap
      {PopReplyKind::kMessage, "+OK\r\n" + std::string(3 * kMiB, 'm') + "\r\n.\r\n"},
      {PopReplyKind::kSingleLine, std::string(70 * kKiB, 'l')},
      {PopReplyKind::kMultiLine, "-ERR no\r\nx\r\n.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    CPopReplyReader fed(c.kind);
    fed.Feed(c.bytes);
    CPopReplyReader received(c.kind);
    size_t from = 0;
    while (received.Status() == PopReplyStatus::kNeedMore && from < c.bytes.size()) {
      const size_t room = received.MakeRoom(100 * kKiB);
      ASSERT_GT(room, 0u);
      ASSERT_LE(received.Text().size() + room, received.Cap() + 1);
      const size_t capacity = received.Buffer().capacity();
      const size_t n = std::min(room, c.bytes.size() - from);
      received.Buffer().append(c.bytes, from, n);
      EXPECT_EQ(received.Buffer().capacity(), capacity);
      from += n;
      received.Received();
    }
    EXPECT_EQ(received.Status(), fed.Status());
    EXPECT_EQ(received.Text(), fed.Text());
    EXPECT_EQ(received.MakeRoom(100), 0u);
  }
}

// A message cut at its cap hands up nothing more, though what it kept of
// its start is shorter than what had been handed up.
TEST(PopReplyCapTest, MessagePastItsCapHandsUpNoMore) {
  CPopReplyReader reader(PopReplyKind::kMessage);
  reader.Feed("+OK 100000 octets\r\n");
  std::string handedUp;
  const std::string chunk(64 * kKiB, 'm');
  while (reader.Status() == PopReplyStatus::kNeedMore) {
    reader.Feed(chunk);
    handedUp += reader.TakeMessageBytes();
  }
  EXPECT_EQ(reader.Status(), PopReplyStatus::kTooLong);
  EXPECT_EQ(reader.TakeMessageBytes(), "");
  EXPECT_GT(handedUp.size(), CPopReplyReader::kMaxLineBytes);
  EXPECT_EQ(handedUp.find_first_not_of('m'), std::string::npos);
}

TEST(PopReplyCapTest, MessageCapIsTheLowerableMaximum) {
  EXPECT_EQ(CPopReplyReader(PopReplyKind::kMessage).Cap(), CPopReplyReader::kDefaultMaxMessageBytes);
  // An announcement beyond the maximum changes nothing.
  CPopReplyReader huge(PopReplyKind::kMessage);
  huge.Feed("+OK 99999999999999999999 octets\r\n");
  EXPECT_EQ(huge.Cap(), CPopReplyReader::kDefaultMaxMessageBytes);

  struct {
    const char* value;
    size_t cap;
  } cases[] = {
      {"100000", 100000},
      {"0", CPopReplyReader::kDefaultMaxMessageBytes},
      {"-5", CPopReplyReader::kDefaultMaxMessageBytes},
      {"12x", CPopReplyReader::kDefaultMaxMessageBytes},
      {"99999999999", CPopReplyReader::kDefaultMaxMessageBytes},  // only ever lowered
  };
  for (const auto& c : cases) {
    ::setenv("TARVEX_MAX_MESSAGE_BYTES", c.value, 1);
    EXPECT_EQ(CPopReplyReader(PopReplyKind::kMessage).Cap(), c.cap) << c.value;
  }
  ::setenv("TARVEX_MAX_MESSAGE_BYTES", "100000", 1);
  CPopReplyReader reader(PopReplyKind::kMessage);
  reader.Feed("+OK\r\n" + std::string(100000, 'm'));
  EXPECT_EQ(reader.Status(), PopReplyStatus::kTooLong);
  // A smaller announced size still lowers it further.
  CPopReplyReader announced(PopReplyKind::kMessage);
  announced.Feed("+OK 10\r\n");
  EXPECT_EQ(announced.Cap(), 8 + 20 + CPopReplyReader::kMaxLineBytes);
  ::unsetenv("TARVEX_MAX_MESSAGE_BYTES");
}

TEST(UndoDotStuffingTest, TakesOneDotOffEachStuffedLine) {
  struct {
    std::string wire;
    std::string message;
  } cases[] = {
      {"+OK\r\n..a\r\n...\r\n..\r\n.\r\n", "+OK\r\n.a\r\n..\r\n.\r\n.\r\n"},
      // The status line and inner dots are kept.
      {".OK\r\nb.c\r\n.\r\n", ".OK\r\nb.c\r\n.\r\n"},
      {"+OK\r\n..\nbare\n.\r\n", "+OK\r\n.\nbare\n.\r\n"},
      // After a bare LF a dot is no stuffing.
      {"+OK\r\na\n..b\r\n..c\r\n.\r\n", "+OK\r\na\n..b\r\n.c\r\n.\r\n"},
      {"+OK no line end", "+OK no line end"},
      // The bytes between stuffed lines move down by one more each time.
      {"+OK\r\nab\r\n..x\r\ncd\r\n..\r\nef.g\r\n...\r\n.\r\n", "+OK\r\nab\r\n.x\r\ncd\r\n.\r\nef.g\r\n..\r\n.\r\n"},
      // Only the last line can be the terminating one.
      {"+OK\r\n.\r\nmore\r\n.\r\n", "+OK\r\n\r\nmore\r\n.\r\n"},
      {"+OK\r\n.\r\n", "+OK\r\n.\r\n"},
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

// The subject as RecvPopSubject reads it: the framer's status line length
// tells where the header begins, the one rule of a field's value reads it.
std::string SubjectOfTopReply(const std::string& reply) {
  CPopReplyReader reader(PopReplyKind::kMultiLine);
  reader.Feed(reply);
  return MimeFieldValueAsWritten(std::string_view(reader.Text()).substr(reader.StatusLineBytes()), "Subject");
}

class TopSubjectTest : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(TopSubjectTest, TakesTheRawValue) { EXPECT_EQ(SubjectOfTopReply(GetParam().reply), GetParam().subject); }

INSTANTIATE_TEST_SUITE_P(
    Headers, TopSubjectTest,
    ::testing::Values(
        SubjectCase{"BlankAfterColon", "+OK\r\nSubject: Hello\r\n\r\n.\r\n", "Hello"},
        // One SP or HTAB after the colon is skipped, only when it is there.
        SubjectCase{"NoBlank", "+OK\r\nSubject:Hello\r\n\r\n.\r\n", "Hello"},
        SubjectCase{"TabAfterColon", "+OK\r\nSubject:\tHello\r\n\r\n.\r\n", "Hello"},
        SubjectCase{"EmptyValue", "+OK\r\nSubject:\r\n\r\n.\r\n", ""},
        SubjectCase{"NoSubjectLine", "+OK\r\nFrom: a\r\n\r\n.\r\n", ""},
        SubjectCase{"NotTrimmed", "+OK\r\nSubject:  two  \r\n.\r\n", " two  "},
        SubjectCase{"FoldedLinesJoined", "+OK\r\nSubject: first\r\n second\r\n\tthird\r\n.\r\n", "first second\tthird"},
        SubjectCase{"OnlyAtLineStart", "+OK\r\nX-Subject: decoy\r\nSubject: real\r\n.\r\n", "real"},
        SubjectCase{"CaseIgnored", "+OK\r\nsubject: low\r\nSubject: up\r\n.\r\n", "low"},
        SubjectCase{"BodyIsNotHeader", "+OK\r\nFrom: a\r\n\r\nSubject: body\r\n.\r\n", ""},
        // 0x82 0x53 is one double-byte character: its trail byte "S" does
        // not begin "Subject:".
        SubjectCase{"TrailByteIsNoMatch", "+OK\r\nX: \x82Subject: no\r\nSubject: yes\r\n.\r\n", "yes"},
        SubjectCase{"NoLineEnd", "+OK\r\nSubject: cut", ""},
        // A line that is no field ends the header, as the parser reads it;
        // a line of blanks only continues the field.
        SubjectCase{"AfterALineWithoutColon", "+OK\r\nFrom: a\r\nno colon\r\nSubject: body\r\n.\r\n", ""},
        SubjectCase{"BlankLineIsFolding", "+OK\r\nSubject: one\r\n \r\n two\r\n.\r\n", "one  two"}),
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
