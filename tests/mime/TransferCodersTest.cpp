// Quoted-printable and base64 transfer coders and the transfer coder
// registry.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <typeinfo>

#include "MimeTestHelpers.h"
#include "support/ReferenceBase64.h"
#include "mime/MimeBase64Coder.h"
#include "mime/MimeQuotedPrintableCoder.h"
#include "mime/TransferCoderRegistry.h"

namespace {

std::string Rep(char c, size_t n) { return std::string(n, c); }

// Shared by the encode and decode suites, so expected is quoted-printable text in the first and
// decoded bytes in the others. A string that holds a NUL byte is built with an explicit length,
// since a bare literal would end at it.
struct CodecCase {
  const char* label;
  std::string input;
  std::string expected;
};

// GoogleTest finds this overload by argument lookup and prints the label for a case, not a dump of
// its bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.label; }

// ---------------------------------------------------------------- QP encode

class QuotedPrintableEncode : public testing::TestWithParam<CodecCase> {};

// Each case gets a new coder in its default mode, in which CR LF stays a line end.
// QuotedPrintableStrict covers the other mode.
TEST_P(QuotedPrintableEncode, MatchesExpectedText) {
  CMimeQuotedPrintableCoder coder;
  EXPECT_EQ(RunEncode(coder, GetParam().input), GetParam().expected);
}

// A line holds up to 75 characters before the "=" of a soft break, and an escape is not split.
// After 72 letters "=3D" makes exactly 75 and stays; after 73 it would make 76 and moves whole. In
// the blank case 41 + 39 characters exceed 75, so the break goes after the blank and all 39
// letters move down. That blank stays literal because "=" follows it, while one before CR LF or at
// the end of the input becomes "=20".
INSTANTIATE_TEST_SUITE_P(
    TextMode, QuotedPrintableEncode,
    testing::Values(
        CodecCase{"75 letters fit on one line", Rep('a', 75), Rep('a', 75)},
        CodecCase{"80 letters break after 75", Rep('a', 80), Rep('a', 75) + "=\r\n" + Rep('a', 5)},
        CodecCase{"escape after 72 still fits", Rep('a', 72) + "=b", Rep('a', 72) + "=3D=\r\nb"},
        CodecCase{"escape after 73 moves to the next line", Rep('a', 73) + "=", Rep('a', 73) + "=\r\n=3D"},
        CodecCase{"escape after 74 moves to the next line", Rep('a', 74) + "=", Rep('a', 74) + "=\r\n=3D"},
        CodecCase{"long line breaks after its last blank", Rep('a', 40) + " " + Rep('b', 39),
                  Rep('a', 40) + " =\r\n" + Rep('b', 39)},
        CodecCase{"a blank that starts the line is not a break point", " " + Rep('a', 80),
                  " " + Rep('a', 74) + "=\r\n" + Rep('a', 6)},
        CodecCase{"line ends reset the width", Rep('a', 70) + "\r\n" + Rep('a', 70), Rep('a', 70) + "\r\n" + Rep('a', 70)},
        CodecCase{"blank before CR LF", "a \r\nb", "a=20\r\nb"},
        CodecCase{"tab as last byte", "a\t", "a=09"},
        CodecCase{"blank as last byte", "a b ", "a b=20"},
        CodecCase{"dot-only line", "a\r\n.\r\nb", "a\r\n=2E\r\nb"},
        CodecCase{"dot inside a line", "a.b\r\n.x\r\n", "a.b\r\n.x\r\n"},
        CodecCase{"dot at the very start is not preceded by CR LF", ".\r\n", ".\r\n"},
        CodecCase{"equals sign and 8-bit bytes", "x=y\xE9\x80", "x=3Dy=E9=80"},
        CodecCase{"control bytes", std::string("a\0b\x1b", 4), "a=00b=1B"},
        CodecCase{"empty", "", ""}));

TEST(QuotedPrintableStrict, EncodesLineEndsToo) {
  CMimeQuotedPrintableCoder coder(true);
  // With the line ends written as "=0D=0A" the dot no longer stands alone on an output line, so it
  // stays literal, unlike the "dot-only line" case above.
  EXPECT_EQ(RunEncode(coder, "a b\r\n.\r\n"), "a b=0D=0A.=0D=0A");
}

TEST(QuotedPrintableEncodeRoom, DropsWhatDoesNotFitWithoutOverrun) {
  CMimeQuotedPrintableCoder coder;
  // The escape needs 3 bytes, only 2 are left: it is dropped.
  EXPECT_EQ(RunEncodeInRoom(coder, "ab=", 4), "ab");
  // After 75 letters a soft break is due, but its 3 bytes do not fit in the 1 byte left. The break
  // is dropped whole and the next letter takes that byte, which makes 76 letters with no "=".
  EXPECT_EQ(RunEncodeInRoom(coder, Rep('a', 80), 76), Rep('a', 75) + "a");
  EXPECT_EQ(RunEncodeInRoom(coder, "abc", 0), "");
}

// ---------------------------------------------------------------- QP decode

class QuotedPrintableDecode : public testing::TestWithParam<CodecCase> {};

TEST_P(QuotedPrintableDecode, MatchesExpectedBytes) {
  CMimeQuotedPrintableCoder coder;
  EXPECT_EQ(RunDecode(coder, GetParam().input), GetParam().expected);
}

// In "=3d=e9" the first escape decodes to "=", then the lower-case "e" is refused as a first
// digit, so only its "=" is dropped and "e9" stays: the "=" in the result is the decoded one. In
// "=4G" the "G" adds nothing to 0x40, which is "@". Only CR LF after "=" counts as a soft break;
// before a lone LF the "=" goes and the LF stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedPrintableDecode,
    testing::Values(CodecCase{"escape", "a=3Db", "a=b"},
                    CodecCase{"lower-case second digit", "=3d=e9", "=e9"},
                    CodecCase{"lower-case first digit keeps both characters", "=e9x", "e9x"},
                    CodecCase{"second digit is not checked", "=4G", "@"},
                    CodecCase{"soft line break joins lines", "ab=\r\ncd", "abcd"},
                    CodecCase{"equals as last byte ends the output", "ab=", "ab"},
                    CodecCase{"equals as second-to-last byte ends the output", "ab=4", "ab"},
                    CodecCase{"equals before other text drops the equals", "a=\nb", "a\nb"},
                    CodecCase{"8-bit and control bytes pass", std::string("\xE9\0\r\n", 4), std::string("\xE9\0\r\n", 4)},
                    CodecCase{"underscore stays", "a_b", "a_b"}));

TEST(QuotedPrintableRoundTrip, RandomTextSurvivesWithinTheBound) {
  // The fixed seed gives the same texts in every run, so a failing round can be repeated.
  std::mt19937 random(7);
  // Ten characters are written out; the length 11 takes in the literal's closing NUL too, so zero
  // bytes are part of the random text.
  const std::string alphabet = std::string("ab =.\t\r\n\xE9\x01", 11);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    CMimeQuotedPrintableCoder encoder;
    const std::string encoded = RunEncode(encoder, text);
    // No encoded line is longer than 76 characters with its soft break.
    size_t lineLength = 0;
    // Either byte of a line end resets the count, so the "=" of a soft break is counted but its CR
    // LF is not.
    for (char c : encoded) {
      lineLength = (c == '\r' || c == '\n') ? 0 : lineLength + 1;
      ASSERT_LE(lineLength, 76u) << encoded;
    }
    CMimeQuotedPrintableCoder decoder;
    ASSERT_EQ(RunDecode(decoder, encoded), text) << "round " << round;
  }
}

// ---------------------------------------------------------------- base64

std::string RandomBytes(size_t n, unsigned seed) {
  // The same n and seed give the same bytes again. PadsOnlyWhenAllFit relies on this when it
  // builds its input and its reference in separate calls.
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// 57 bytes are 19 groups of three and fill one line of 19 * 4 = 76 characters. One byte more
// starts a twentieth group, so 80 characters split into 76 and 4. The last line gets its CR LF
// too, however short, but empty input gives no line at all.
TEST(Base64Encode, LinesOf76CharactersWithLineBreaksOn) {
  CMimeBase64Coder coder;  // line breaks on, as the registered coder
  const std::string b57 = RandomBytes(57, 1);
  EXPECT_EQ(RunEncode(coder, b57), ReferenceBase64(b57) + "\r\n");
  const std::string b58 = RandomBytes(58, 2);
  const std::string full = ReferenceBase64(b58);
  ASSERT_EQ(full.size(), 80u);
  EXPECT_EQ(RunEncode(coder, b58), full.substr(0, 76) + "\r\n" + full.substr(76) + "\r\n");
  EXPECT_EQ(RunEncode(coder, ""), "");
  EXPECT_EQ(RunEncode(coder, "M"), "TQ==\r\n");
  EXPECT_EQ(RunEncode(coder, "Ma"), "TWE=\r\n");
}

TEST(Base64Encode, WithoutLineBreaksMatchesGlib) {
  // The lengths cover each remainder modulo 3, and 56 to 58 lie around the 57 bytes of a full
  // line, where a stray line break would show.
  for (size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 1000u}) {
    CMimeBase64Coder coder(false);
    const std::string bytes = RandomBytes(n, static_cast<unsigned>(n));
    EXPECT_EQ(RunEncode(coder, bytes), ReferenceBase64(bytes)) << n;
  }
}

// Data characters fill the room to its last byte, but padding is all or nothing: "M" needs "TQ==",
// and with room for 3 only "TQ" is written, not "TQ=".
TEST(Base64Encode, PadsOnlyWhenAllFit) {
  CMimeBase64Coder coder(false);
  EXPECT_EQ(RunEncodeInRoom(coder, "M", 3), "TQ");
  EXPECT_EQ(RunEncodeInRoom(coder, "Ma", 3), "TWE");
  EXPECT_EQ(RunEncodeInRoom(coder, "ManMan", 5), "TWFuT");
  CMimeBase64Coder lines;
  // The line end is written only when both of its bytes fit.
  EXPECT_EQ(RunEncodeInRoom(lines, RandomBytes(57, 1), 77), ReferenceBase64(RandomBytes(57, 1)));
}

class Base64Decode : public testing::TestWithParam<CodecCase> {};

TEST_P(Base64Decode, MatchesExpectedBytes) {
  CMimeBase64Coder coder;
  EXPECT_EQ(RunDecode(coder, GetParam().input), GetParam().expected);
}

// Each character carries 6 bits and only whole bytes come out. "TQ" at the end holds 12 bits,
// which give "M" and 4 bits that are dropped; a lone "T" holds 6 and gives nothing. CR and LF are
// skipped, while a pad, a blank, a dot or another foreign byte ends the data, so "T!WFu" stops
// before its first byte is complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    testing::Values(CodecCase{"groups", "TWFuTWFu", "ManMan"},
                    CodecCase{"CR LF inside is skipped", "TW\r\nFu\nTQ\r==", "ManM"},
                    CodecCase{"pad stops without partial bits", "TWE=TWFu", "Ma"},
                    CodecCase{"two trailing characters give one byte", "TWFuTQ", "ManM"},
                    CodecCase{"a single trailing character gives nothing", "TWFuT", "Man"},
                    CodecCase{"a blank ends the data", "TWFu TWFu", "Man"},
                    CodecCase{"the end-of-data line ends the data", "AAEA\r\n.\r\n", std::string("\0\1\0", 3)},
                    CodecCase{"invalid byte in the first group", "T!WFu", ""},
                    CodecCase{"empty", "", ""}));

TEST(Base64Decode, LongRandomBodyWithLineBreaksDecodesExactly) {
  const std::string bytes = RandomBytes(100000, 3);
  CMimeBase64Coder encoder;
  const std::string encoded = RunEncode(encoder, bytes);
  CMimeBase64Coder decoder;
  // The encoded text ends with CR LF, so the dot added here stands on a line of its own and must
  // add no byte to the result.
  EXPECT_EQ(RunDecode(decoder, encoded + ".\r\n"), bytes);
}

// Twelve characters decode to nine bytes, so each room from 0 to 9 can be filled exactly, also
// when it ends inside a group. The input is set once, and each Decode call is expected to start
// again at its beginning. The extra "#" byte shows a write past the room.
TEST(Base64Decode, NeverWritesBeyondTheRoom) {
  CMimeBase64Coder coder;
  coder.SetInput("TWFuTWFuTWFu", false);
  for (int32_t room = 0; room <= 9; ++room) {
    std::string out(static_cast<size_t>(room) + 1, '#');
    const int32_t n = coder.Decode(out.data(), room);
    EXPECT_EQ(n, room) << room;
    EXPECT_EQ(out.substr(0, static_cast<size_t>(n)), std::string("ManManMan").substr(0, static_cast<size_t>(n)));
    EXPECT_EQ(out[static_cast<size_t>(room)], '#') << room;
  }
}

// ---------------------------------------------------------------- registry

TEST(TransferCoderRegistry, ChoosesByNameIgnoringCase) {
  // A name must match whole apart from case: "base64 " with its blank is not trimmed and gets the
  // plain coder, as unknown names do.
  struct Case {
    const char* name;
    const std::type_info& type;
  } cases[] = {
      {"base64", typeid(CMimeBase64Coder)},
      {"BASE64", typeid(CMimeBase64Coder)},
      {"Quoted-Printable", typeid(CMimeQuotedPrintableCoder)},
      {"", typeid(CMimeCoder)},
      {"7bit", typeid(CMimeCoder)},
      {"8bit", typeid(CMimeCoder)},
      {"base64 ", typeid(CMimeCoder)},
      {"x-uuencode", typeid(CMimeCoder)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CMimeCoder> coder = CreateTransferCoder(c.name);
    ASSERT_NE(coder, nullptr);
    // typeid compares the exact class. A dynamic_cast to CMimeCoder would also succeed for the
    // derived coders and could not tell the fallback from them.
    EXPECT_EQ(typeid(*coder), c.type) << c.name;
    EXPECT_FALSE(coder->m_bEncode);
    EXPECT_EQ(coder->m_nInputLength, 0);
  }
  // The registered base64 coder breaks its lines.
  auto* base64 = dynamic_cast<CMimeBase64Coder*>(CreateTransferCoder("base64").get());
  ASSERT_NE(base64, nullptr);
}

// The tag tells which of two factories registered under one name made the coder.
class CTaggedCoder : public CMimeCoder {
 public:
  explicit CTaggedCoder(int tag) : m_nTag(tag) {}
  int m_nTag;
};

// The registry belongs to the environment that the whole program shares, so the test removes its
// entry at the end and checks that the size is back where it began. The two spellings of the name
// must count as one entry.
TEST(TransferCoderRegistry, LaterRegistrationReplacesAndNullRemoves) {
  CMimeCodingEnvironment* environment = CMimeCodingEnvironment::Current();
  ASSERT_NE(environment, nullptr);
  const size_t before = environment->m_transferCoders.Size();
  RegisterTransferCoder("x-test", [] { return std::unique_ptr<CMimeCoder>(new CTaggedCoder(1)); });
  RegisterTransferCoder("X-TEST", [] { return std::unique_ptr<CMimeCoder>(new CTaggedCoder(2)); });
  EXPECT_EQ(environment->m_transferCoders.Size(), before + 1);
  auto coder = CreateTransferCoder("x-Test");
  auto* tagged = dynamic_cast<CTaggedCoder*>(coder.get());
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(tagged->m_nTag, 2);
  RegisterTransferCoder("x-test", nullptr);
  EXPECT_EQ(environment->m_transferCoders.Size(), before);
  // Once removed, the name falls back to the plain coder like any unknown one; creation does not
  // fail.
  EXPECT_EQ(typeid(*CreateTransferCoder("x-test")), typeid(CMimeCoder));
}

TEST(IdentityCoder, CopiesAtMostTheRoom) {
  CMimeCoder coder;
  EXPECT_EQ(RunEncode(coder, std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(RunEncodeInRoom(coder, "abcdef", 4), "abcd");
}

}  // namespace
