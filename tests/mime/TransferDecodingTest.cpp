// Decoding a body by its Content-Transfer-Encoding: which coding a value
// names, quoted-printable and base64 as the parser reads them, and what
// DecodeInPlace may decode where the body lies.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "MimeTestHelpers.h"
#include "codec/Base64.h"
#include "codec/QuotedPrintable.h"

namespace {

// The input is the encoded body and expected the bytes it decodes to. Inputs or results with a NUL
// byte need the length form of the string constructor.
struct CodecCase {
  const char* label;
  std::string input;
  std::string expected;
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.label; }

// A value that names neither base64 nor quoted-printable counts as identity, so the body passes
// unchanged. Only case is ignored: the blank in "base64 " is enough to make it unknown.
TEST(TransferEncodingNamed, ChoosesByNameIgnoringCase) {
  struct Case {
    const char* name;
    MimeTransferEncoding encoding;
  } cases[] = {
      {"base64", MimeTransferEncoding::kBase64},
      {"BASE64", MimeTransferEncoding::kBase64},
      {"Quoted-Printable", MimeTransferEncoding::kQuotedPrintable},
      {"", MimeTransferEncoding::kIdentity},
      {"7bit", MimeTransferEncoding::kIdentity},
      {"8bit", MimeTransferEncoding::kIdentity},
      {"base64 ", MimeTransferEncoding::kIdentity},
      {"x-uuencode", MimeTransferEncoding::kIdentity},
  };
  for (const Case& c : cases) EXPECT_EQ(TransferEncodingNamed(c.name), c.encoding) << c.name;
}

// ---------------------------------------------------------------- QP decode

class QuotedPrintableDecode : public testing::TestWithParam<CodecCase> {};

// DecodeAs returns "<overrun>" when the decoding passes its bound, which matches no expected
// value, so each case checks the buffer size as well as the bytes.
TEST_P(QuotedPrintableDecode, MatchesExpectedBytes) {
  EXPECT_EQ(DecodeAs(MimeTransferEncoding::kQuotedPrintable, GetParam().input), GetParam().expected);
}

// An "=" needs two more bytes to mean anything: in "ab=4" the "4" is lost with it. The first digit
// must be a decimal or upper-case hex digit, else the "=" alone is dropped, as in "=e9x". The
// second is taken as it comes, so "=3d" works and "=4G" gives 0x40.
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

// Text as a sender's quoted-printable encoder writes it (soft breaks, blanks
// before line ends, dot-only lines) reads back to the same bytes.
TEST(QuotedPrintableRoundTrip, RandomTextSurvivesWithinTheBound) {
  std::mt19937 random(7);
  // The length 11 counts the literal's closing NUL as the eleventh character, so zero bytes occur
  // in the texts. CR and LF are drawn separately, so lone ones occur as well as pairs.
  const std::string alphabet = std::string("ab =.\t\r\n\xE9\x01", 11);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    // Declared inside the loop because AppendQuotedPrintable adds to what the string already
    // holds.
    std::string encoded;
    Codec::AppendQuotedPrintable(encoded, text);
    // No encoded line is longer than 76 characters with its soft break.
    size_t lineLength = 0;
    for (char c : encoded) {
      lineLength = (c == '\r' || c == '\n') ? 0 : lineLength + 1;
      ASSERT_LE(lineLength, 76u) << encoded;
    }
    ASSERT_EQ(DecodeAs(MimeTransferEncoding::kQuotedPrintable, encoded), text) << "round " << round;
  }
}

// ---------------------------------------------------------------- base64

std::string RandomBytes(size_t n, unsigned seed) {
  // The generator is seeded by the caller, so equal arguments give equal bytes and a failure can
  // be repeated.
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

class Base64Decode : public testing::TestWithParam<CodecCase> {};

TEST_P(Base64Decode, MatchesExpectedBytes) {
  EXPECT_EQ(DecodeAs(MimeTransferEncoding::kBase64, GetParam().input), GetParam().expected);
}

// Four characters make three bytes, and a group left short gives only its whole bytes: "TQ" gives
// one, "T" none. In "TWE=TWFu" the pad ends the data, so the group after it is not read. "AAEA" is
// the bytes 0, 1, 0, and the dot on the next line is no base64 character, so decoding stops there.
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
  // 100000 is one more than a multiple of three, so the last group ends in two pads, and the
  // end-of-data line follows them.
  const std::string bytes = RandomBytes(100000, 3);
  std::string encoded;
  Codec::AppendBase64(encoded, bytes, 76, true);
  EXPECT_EQ(DecodeAs(MimeTransferEncoding::kBase64, encoded + ".\r\n"), bytes);
}

// Identity gives the dot line no meaning: all 8 bytes come back, where base64 would stop at the
// dot.
TEST(IdentityDecode, CopiesEveryByte) {
  EXPECT_EQ(DecodeAs(MimeTransferEncoding::kIdentity, std::string("a\0b\r\n.\r\n", 8)), std::string("a\0b\r\n.\r\n", 8));
}

// The parser sizes its buffer from the bound: for every length of every
// coding's worst input nothing lands beyond it (DecodeAs checks a guard).
TEST(DecodedLengthBound, HoldsForEveryInputLength) {
  // Lengths 0 to 64 cover each remainder modulo 4, so base64 input also ends inside a group.
  for (int32_t n = 0; n <= 64; ++n) {
    for (const MimeTransferEncoding encoding :
         {MimeTransferEncoding::kIdentity, MimeTransferEncoding::kQuotedPrintable, MimeTransferEncoding::kBase64}) {
      // "A" is data in all three codings and gives the longest output, "=" is an escape or a pad,
      // and 0xE9 is an 8-bit byte that base64 has no value for.
      for (const char fill : {'A', '=', '\xE9'}) {
        EXPECT_NE(DecodeAs(encoding, std::string(static_cast<size_t>(n), fill)), "<overrun>") << n;
      }
    }
  }
}

// ---------------------------------------------------------------- in place

TEST(DecodeInPlace, Base64AndIdentityDecodeWhereTheyLieQuotedPrintableDoesNot) {
  // "AAEAAgM" is one full group and three characters: 3 bytes, then 18 bits that give 2 more, with
  // kTruncated for the open group. In the quoted-printable row the end value is not compared,
  // since nothing is decoded.
  const struct {
    MimeTransferEncoding encoding;
    std::string text;
    bool bInPlace;
    std::string content;
    Codec::DecodeEnd end;
  } cases[] = {
      {MimeTransferEncoding::kBase64, "AAEAAg==\r\n.\r\n", true, std::string("\0\1\0\2", 4),
       Codec::DecodeEnd::kMalformed},  // the end-of-data line stops it: no defect of the parser's
      {MimeTransferEncoding::kBase64, "AAEAAgM", true, std::string("\0\1\0\2\3", 5), Codec::DecodeEnd::kTruncated},
      {MimeTransferEncoding::kBase64, "", true, "", Codec::DecodeEnd::kComplete},
      {MimeTransferEncoding::kIdentity, "line\r\n.\r\n", true, "line\r\n.\r\n", Codec::DecodeEnd::kComplete},
      {MimeTransferEncoding::kQuotedPrintable, "a=3Db", false, "a=3Db", Codec::DecodeEnd::kComplete},
  };
  for (const auto& c : cases) {
    // Decoding overwrites its input, so it works on a copy and c.text stays whole for the failure
    // messages.
    std::string text = c.text;
    MimeDecoded decoded;
    // A count the call failed to set would stay 99, and the base64 comparisons below would then
    // take in the whole text and fail.
    decoded.nWritten = 99;
    EXPECT_EQ(DecodeTransferInPlace(c.encoding, text.data(), static_cast<int32_t>(text.size()), decoded), c.bInPlace)
        << c.text;
    if (c.bInPlace) {
      // The string keeps its old size; only the first nWritten bytes are content, and what follows
      // is left over from the encoded text.
      EXPECT_EQ(text.substr(0, static_cast<size_t>(decoded.nWritten)), c.content) << c.text;
      EXPECT_EQ(decoded.end, c.end) << c.text;
    } else {
      EXPECT_EQ(text, c.content) << c.text;  // untouched
    }
  }
}

}  // namespace
