// The quoted-printable core: the line rules of both encoders the library
// uses (break after a blank, last line full or not, line-end modes) and the
// ends the decoder reports.
#include <gtest/gtest.h>

#include <string>

#include "codec/QuotedPrintable.h"

namespace {

using Codec::DecodeEnd;
using Codec::QpLineEnds;

// Encodes into a fresh string, so expected values show the whole output. Without a second argument
// the default rules apply: break after a blank, escape a lone dot, and keep the last line below 76
// characters.
std::string Encode(std::string_view in, const Codec::QpEncodeRules& rules = {}) {
  std::string out;
  Codec::AppendQuotedPrintable(out, in, rules);
  return out;
}

// The second rule set: each switch here is the opposite of the default, so a test can run the same
// input through both and compare.
Codec::QpEncodeRules BodyRules() {
  Codec::QpEncodeRules rules;
  rules.lineEnds = QpLineEnds::kCrLfPairs;
  rules.bBreakAfterBlank = false;
  rules.bEncodeLoneDot = false;
  rules.bFullLastLine = true;
  return rules;
}

TEST(QpEncode, EscapesAndBlanksBeforeLineEnds) {
  EXPECT_EQ(Encode("a=b\x80\x7F\tc"), "a=3Db=80=7F\tc");
  // A blank is escaped before a line end and at the end of the data, since trailing blanks may be
  // lost in transport. The tab inside the line above stays as it is.
  EXPECT_EQ(Encode("end \r\nnext\t"), "end=20\r\nnext=09");
  EXPECT_EQ(Encode("x\r\n.\r\ny"), "x\r\n=2E\r\ny");
  EXPECT_EQ(Encode(".\r\n"), ".\r\n");  // only a dot between two line ends
  Codec::QpEncodeRules binary;
  binary.lineEnds = QpLineEnds::kBinary;
  // In binary mode CR and LF are escaped as data, so the blank before them no longer ends a line
  // and stays literal.
  EXPECT_EQ(Encode("a \r\nb", binary), "a =0D=0Ab");
}

TEST(QpEncode, LongLinesBreakAfterTheLastBlankOrAtTheLimit) {
  const std::string words = std::string(70, 'a') + " " + std::string(10, 'b');
  // The whole text is 81 characters. The break goes after the blank at 71, giving a line of 72
  // with its "=".
  EXPECT_EQ(Encode(words), std::string(70, 'a') + " =\r\n" + std::string(10, 'b'));
  Codec::QpEncodeRules atLimit;
  atLimit.bBreakAfterBlank = false;
  // At the limit, 71 characters and four of the b's make 75, and the "=" fills the 76th place.
  EXPECT_EQ(Encode(words, atLimit), std::string(70, 'a') + " bbbb=\r\n" + std::string(6, 'b'));
  // An escape is never cut by a soft break.
  const std::string escapes = std::string(74, 'a') + "==";
  // After 74 letters a whole "=3D" would need 77 places, so the soft break comes early and both
  // escapes move to the next line.
  EXPECT_EQ(Encode(escapes, atLimit), std::string(74, 'a') + "=\r\n=3D=3D");
}

// A last line needs no "=", so it may hold 76 characters itself; a line that continues holds 75
// and the "=". With 77 characters the first line therefore takes 75 and leaves two.
TEST(QpEncode, FullLastLineUsesAllSeventySixCharacters) {
  const std::string line76(76, 'x');
  EXPECT_EQ(Encode(line76, BodyRules()), line76);
  EXPECT_EQ(Encode(line76), std::string(75, 'x') + "=\r\nx");
  const std::string line77(77, 'x');
  EXPECT_EQ(Encode(line77, BodyRules()), std::string(75, 'x') + "=\r\nxx");
  // A lone LF is a byte of its line there, not a line end.
  EXPECT_EQ(Encode(std::string(40, 'x') + "\n" + std::string(40, 'y'), BodyRules()),
            std::string(40, 'x') + "\n" + std::string(34, 'y') + "=\r\n" + std::string(6, 'y'));
}

TEST(QpEncode, ShortRoomDropsWhatDoesNotFitWhole) {
  std::string out(8, '#');
  // "ab" and the first "=3D" take 5 of the 6 places. The second escape would need 8, so none of it
  // is written.
  EXPECT_EQ(Codec::EncodeQuotedPrintable("ab==", out.data(), 6), 5u);
  EXPECT_EQ(out.substr(0, 5), "ab=3D");
}

struct QpDecodeCase {
  const char* name;
  std::string_view in;
  std::string_view bytes;
  DecodeEnd end;
  bool bLowerCaseHex = true;
  bool bKeepStrayEquals = false;
};

class QpDecodeTest : public testing::TestWithParam<QpDecodeCase> {};

TEST_P(QpDecodeTest, Decodes) {
  const QpDecodeCase& c = GetParam();
  Codec::QpDecodeRules rules;
  rules.bLowerCaseHex = c.bLowerCaseHex;
  rules.bKeepStrayEquals = c.bKeepStrayEquals;
  std::string out;
  EXPECT_EQ(Codec::AppendQuotedPrintableDecoded(out, c.in, rules), c.end);
  EXPECT_EQ(out, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QpDecodeTest,
    testing::Values(QpDecodeCase{"Escapes", "a=3Db=E9", "a=b\xE9", DecodeEnd::kComplete},
                    QpDecodeCase{"LowerCase", "=e9=3d", "\xE9=", DecodeEnd::kComplete},
                    QpDecodeCase{"LowerCaseFirstDigitRefused", "=e9", "e9", DecodeEnd::kMalformed, false},
                    QpDecodeCase{"SoftBreak", "long=\r\nline\r\n", "longline\r\n", DecodeEnd::kComplete},
                    QpDecodeCase{"EqualsAtTheEnd", "abc=", "abc", DecodeEnd::kTruncated},
                    QpDecodeCase{"EqualsOneBeforeTheEnd", "abc=4", "abc", DecodeEnd::kTruncated},
                    QpDecodeCase{"SecondDigitNoHex", "=4G", "\x40", DecodeEnd::kMalformed},
                    QpDecodeCase{"NoHexAtAll", "a=zz", "azz", DecodeEnd::kMalformed},
                    QpDecodeCase{"SoftBreakOnBareLf", "a=\nb", "a\nb", DecodeEnd::kMalformed},
                    // Today's readers keep an "=" that starts no escape.
                    QpDecodeCase{"StrayEqualsKept", "a=b 1+1=2 ok", "a=b 1+1=2 ok", DecodeEnd::kMalformed, true, true},
                    QpDecodeCase{"HalfAnEscapeKept", "=4G=e9", "=4G\xE9", DecodeEnd::kMalformed, false, true},
                    QpDecodeCase{"SoftBreakAfterBlanks", "a= \t\r\nb=\r\nc", "abc", DecodeEnd::kComplete, true, true},
                    QpDecodeCase{"StrayEqualsBeforeALineEnd", "a=\nb", "a=\nb", DecodeEnd::kMalformed, true, true}),
    [](const testing::TestParamInfo<QpDecodeCase>& info) { return info.param.name; });

TEST(QpDecode, UnderscoreIsBlankOnlyWhenAsked) {
  Codec::QpDecodeRules q;
  q.bUnderscoreIsBlank = true;
  std::string out;
  Codec::AppendQuotedPrintableDecoded(out, "a_b=5F", q);
  // An escaped underscore stays an underscore; only the literal one turns into a blank.
  EXPECT_EQ(out, "a b_");
}

TEST(QuotedPrintable, RoundTripKeepsEveryByteInEveryMode) {
  std::string bytes;
  // 37 is odd, so the values run through all 256 bytes before they repeat. The tail added below
  // brings blanks before a line end, a lone dot and blanks at the very end.
  for (int i = 0; i < 600; ++i) bytes += static_cast<char>((i * 37) % 256);
  bytes += "  \r\n.\r\n \t";
  for (QpLineEnds mode : {QpLineEnds::kText, QpLineEnds::kBinary}) {
    Codec::QpEncodeRules rules;
    rules.lineEnds = mode;
    const std::string encoded = Encode(bytes, rules);
    for (size_t pos = 0, end; pos < encoded.size(); pos = end + 1) {
      // Stopping at either CR or LF makes a CRLF yield one empty piece, which passes the length
      // check harmlessly.
      end = encoded.find_first_of("\r\n", pos);
      if (end == std::string::npos) end = encoded.size();
      EXPECT_LE(end - pos, 76u);
    }
    std::string back;
    EXPECT_EQ(Codec::AppendQuotedPrintableDecoded(back, encoded), DecodeEnd::kComplete);
    EXPECT_EQ(back, bytes);
  }
}

}  // namespace
