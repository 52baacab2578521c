// The base64 core: the encodings of every tail length and line layout, how
// each kind of damaged input ends (what the MIME reader records as a
// defect), and that the rules decide which bytes are passed over.
#include <gtest/gtest.h>

#include <string>

#include "codec/Base64.h"

namespace {

using Codec::DecodeEnd;

std::string Lines(std::string_view in, size_t lineLength, bool bEndLastLine) {
  std::string out;
  Codec::AppendBase64(out, in, lineLength, bEndLastLine);
  EXPECT_EQ(out.size(), Codec::Base64LinesLength(in.size(), lineLength, bEndLastLine));
  return out;
}

TEST(Base64Encode, PadsEveryTailLength) {
  EXPECT_EQ(Lines("", 0, false), "");
  EXPECT_EQ(Lines("f", 0, false), "Zg==");
  EXPECT_EQ(Lines("fo", 0, false), "Zm8=");
  EXPECT_EQ(Lines("foo", 0, false), "Zm9v");
  EXPECT_EQ(Lines("foob", 0, false), "Zm9vYg==");
  EXPECT_EQ(Lines(std::string("\xFF\xFE\x00", 3), 0, false), "//4A");
}

TEST(Base64Encode, BreaksLinesAndEndsTheLastOneOnRequest) {
  const std::string six = "abcdef";  // 8 characters
  EXPECT_EQ(Lines(six, 4, false), "YWJj\r\nZGVm");
  EXPECT_EQ(Lines(six, 4, true), "YWJj\r\nZGVm\r\n");
  EXPECT_EQ(Lines(six, 8, true), "YWJjZGVm\r\n");  // a full last line gets one line end
  EXPECT_EQ(Lines("abcdefg", 8, false), "YWJjZGVm\r\nZw==");
  EXPECT_EQ(Lines("", 76, true), "");
  const std::string line(57, 'x');  // exactly one 76-character line
  EXPECT_EQ(Lines(line + line, 76, false).find("\r\n"), 76u);
  EXPECT_EQ(Lines(line + line, 76, false).size(), 154u);
}

struct DecodeCase {
  const char* name;
  std::string_view in;
  std::string_view bytes;
  size_t nRead;
  DecodeEnd end;
};

class Base64DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, MimeRules) {
  const DecodeCase& c = GetParam();
  std::string out(Codec::Base64DecodedBound(c.in.size()), '#');
  const Codec::Base64Decoded r = Codec::DecodeBase64(c.in, out.data(), Codec::kBase64MimeRules);
  EXPECT_EQ(out.substr(0, r.nWritten), c.bytes);
  EXPECT_EQ(r.nRead, c.nRead);
  EXPECT_EQ(r.end, c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64DecodeTest,
    testing::Values(DecodeCase{"Whole", "Zm9vYmFy", "foobar", 8, DecodeEnd::kComplete},
                    DecodeCase{"Padded", "Zm9vYg==", "foob", 8, DecodeEnd::kComplete},
                    DecodeCase{"LineEndsSkipped", "Zm9v\r\nYmFy\r\n", "foobar", 12, DecodeEnd::kComplete},
                    DecodeCase{"PaddingMissing", "Zm9vYg", "foob", 6, DecodeEnd::kTruncated},
                    DecodeCase{"PaddingShort", "Zm9vYg=", "foob", 7, DecodeEnd::kTruncated},
                    DecodeCase{"LoneLastCharacter", "Zm9vY", "foo", 5, DecodeEnd::kTruncated},
                    DecodeCase{"DataAfterPadding", "Zg==Zm8=", "f", 4, DecodeEnd::kDataAfterEnd},
                    // Two encodings run together, a line apart.
                    DecodeCase{"SecondEncodingAfterPadding", "QUJD\r\nRA==\r\nRUZH\r\n", "ABCD", 12,
                               DecodeEnd::kDataAfterEnd},
                    // Data past a byte the reading stops at is still data after the padding.
                    DecodeCase{"DataPastAStopAfterPadding", "Zg==\r\n-- \r\nZm8=", "f", 6, DecodeEnd::kDataAfterEnd},
                    DecodeCase{"BlanksAfterPadding", "Zg== \t\r\n", "f", 8, DecodeEnd::kComplete},
                    DecodeCase{"EndOfDataLineAfterPadding", "Zg==\r\n.\r\n", "f", 6, DecodeEnd::kMalformed},
                    DecodeCase{"CutBeforeDataAfterPadding", "Zg=QUJD", "f", 3, DecodeEnd::kTruncated},
                    DecodeCase{"TooMuchPadding", "Zg===", "f", 5, DecodeEnd::kMalformed},
                    DecodeCase{"PaddingTooEarly", "Z===", "", 4, DecodeEnd::kMalformed},
                    DecodeCase{"StopsAtEndOfDataLine", "Zm9v\r\n.\r\n", "foo", 6, DecodeEnd::kMalformed},
                    DecodeCase{"StopsAtBlank", "Zm9v YmFy", "foo", 4, DecodeEnd::kMalformed},
                    DecodeCase{"PaddingThenLineEnd", "Zg==\r\n", "f", 6, DecodeEnd::kComplete},
                    DecodeCase{"Empty", "", "", 0, DecodeEnd::kComplete}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(Base64Decode, RulesChooseWhatIsPassedOver) {
  std::string out;
  // The lenient reading passes over every byte outside the alphabet.
  EXPECT_EQ(Codec::AppendBase64Decoded(out, "Zm 9v\tYm.Fy", Codec::kBase64LenientRules), DecodeEnd::kComplete);
  EXPECT_EQ(out, "foobar");
  // A reader's own set of skipped bytes.
  constexpr Codec::Base64Rules kBlanks(" ", true);
  out.clear();
  EXPECT_EQ(Codec::AppendBase64Decoded(out, "Zm9v YmFy\r\n", kBlanks), DecodeEnd::kMalformed);
  EXPECT_EQ(out, "foobar");
}

TEST(Base64, RoundTripOfEveryByteAcrossTheFastPath) {
  // Long enough for the eight-character loop, with every tail length.
  std::string bytes;
  for (int i = 0; i < 256 * 3; ++i) bytes += static_cast<char>(i * 7);
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{6}, size_t{7}, bytes.size() - 1, bytes.size()}) {
    const std::string in = bytes.substr(0, n);
    const std::string encoded = Lines(in, 76, true);
    std::string back;
    EXPECT_EQ(Codec::AppendBase64Decoded(back, encoded), DecodeEnd::kComplete) << n;
    EXPECT_EQ(back, in) << n;
  }
}

// The fast path takes groups of sixteen characters while no byte is
// special: a line end or a stopping byte at any offset, near the start,
// inside a block or near the end, must be met exactly where it stands.
TEST(Base64Decode, SpecialByteAtEveryOffsetOfTheFastPath) {
  std::string bytes;
  for (int i = 0; i < 120; ++i) bytes += static_cast<char>(i * 29 + 3);
  const std::string encoded = Lines(bytes, 0, false);  // one line of 160 characters
  for (size_t k = 0; k <= encoded.size(); ++k) {
    std::string wrapped = encoded;
    wrapped.insert(k, "\r\n");
    std::string out(Codec::Base64DecodedBound(wrapped.size()), '#');
    Codec::Base64Decoded r = Codec::DecodeBase64(wrapped, out.data());
    EXPECT_EQ(out.substr(0, r.nWritten), bytes) << "line end at " << k;
    EXPECT_EQ(r.nRead, wrapped.size()) << k;
    EXPECT_EQ(r.end, DecodeEnd::kComplete) << k;

    std::string stopped = encoded;
    stopped.insert(k, ".");
    out.assign(Codec::Base64DecodedBound(stopped.size()), '#');
    r = Codec::DecodeBase64(stopped, out.data());
    EXPECT_EQ(out.substr(0, r.nWritten), bytes.substr(0, k * 6 / 8)) << "stop at " << k;
    EXPECT_EQ(r.nRead, k) << k;
    EXPECT_EQ(r.end, k % 4 == 0 ? DecodeEnd::kMalformed : DecodeEnd::kTruncated) << k;
  }
}

}  // namespace
