/*
 * Checks the two converters between ISO-2022-JP and Shift_JIS with hand-written byte strings, one
 * parameterised suite for each direction, plus a table of inputs the writer must refuse. Both
 * suites share the Case type and compare through Hex, so a mismatch prints as readable bytes
 * instead of raw control codes. The directions treat bad input differently: the reader keeps what
 * came before a broken pair and still returns 1, while the writer returns 0 and leaves the output
 * string alone.
 */
#include "api/JapaneseText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::string kEnterKanji = "\x1B$B";
const std::string kBackToRoman = "\x1B(J";  // still read
const std::string kBackToAscii = "\x1B(B";
const std::string kKatakana = "\x1B(I";

// Walks the bytes as unsigned char so that c >> 4 stays within 0 to 15; a signed 0x93 would give a
// negative index. Bytes 0x93 0xFA come out as "93 FA".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

// The texts are std::string, not char pointers, so a case can carry a NUL with more bytes behind
// it. The name becomes part of the test name and must be unique within its suite.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

class IsoToSjisTest : public ::testing::TestWithParam<Case> {};

TEST_P(IsoToSjisTest, Converts) {
  // Old text in the output shows that the result replaces it, also when the input is empty.
  std::string out = "previous content";
  EXPECT_EQ(Iso2022JpToSjis(GetParam().input, out), 1);
  EXPECT_EQ(Hex(out), Hex(GetParam().expected));
}

// Literals are split before a, b and c because a hex escape swallows every hex digit that follows.
// Pair 46 7C gives 93 FA: (0x46 + 1) / 2 + 0x70 = 0x93 and, for an even first byte, 0x7C + 0x7E =
// 0xFA.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsoToSjisTest,
    ::testing::Values(
        Case{"Empty", "", ""},
        Case{"AsciiUnchanged", "Hello, world!\r\n", "Hello, world!\r\n"},
        Case{"KanjiThenAscii", kEnterKanji + "\x46\x7C\x4B\x5C" + kBackToAscii + "abc", "\x93\xFA\x96\x7B" "abc"},
        Case{"KanjiThenRoman", kEnterKanji + "\x46\x7C\x4B\x5C" + kBackToRoman + "abc", "\x93\xFA\x96\x7B" "abc"},
        Case{"OldKanjiSet", "\x1B$@\x46\x7C", "\x93\xFA"},
        Case{"LineEndInKanjiModeCutsText", kEnterKanji + "\x46\x7C\r\nabc", "\x93\xFA"},
        Case{"InvalidPairCutsText", kEnterKanji + "\x46\x7C\x4B\x7F\x46\x7C", "\x93\xFA"},
        Case{"LoneLastByteDropped", kEnterKanji + "\x46\x7C\x4B", "\x93\xFA"},
        Case{"ShiftInDroppedAndEndsKanji", kEnterKanji + "\x46\x7C\x0F" "ab", "\x93\xFA" "ab"},
        Case{"ShiftOutInAsciiDropped", "ab\x0E" "cd", "abcd"},
        Case{"UnknownEscapeIsOrdinary", "a\x1B(Zb", "a\x1B(Zb"},
        Case{"EscapeAtEnd", "a\x1B$", "a\x1B$"},
        Case{"EightBitBytesCopied", "\xB1\x80\xFF", "\xB1\x80\xFF"},
        Case{"HalfWidthKatakana", kKatakana + "\x21\x31\x5F" + kBackToAscii + "1", "\xA1\xB1\xDF" "1"},
        Case{"KatakanaSetCopiesOtherBytes", kKatakana + "\x20\x60\x7E", "\x20\x60\x7E"},
        Case{"KatakanaEndsAtShiftIn", kKatakana + "\x31\x0F\x31", "\xB1\x31"},
        Case{"KatakanaThenKanji", kKatakana + "\x31" + kEnterKanji + "\x46\x7C", "\xB1\x93\xFA"},
        Case{"StopsAtNul", "ab\0cd"s, "ab"}),
    [](const auto& info) { return info.param.name; });

class SjisToIsoTest : public ::testing::TestWithParam<Case> {};

TEST_P(SjisToIsoTest, Converts) {
  std::string out = "previous content";
  EXPECT_EQ(SjisToIso2022Jp(GetParam().input, out), 1);
  EXPECT_EQ(Hex(out), Hex(GetParam().expected));
}

// In 95 5C the second byte equals an ASCII backslash but must be taken as half of the pair: 0x5C -
// 0x1F = 0x3D.
INSTANTIATE_TEST_SUITE_P(
    Cases, SjisToIsoTest,
    ::testing::Values(
        Case{"Empty", "", ""},
        Case{"AsciiUnchanged", "Hello, world!\r\n", "Hello, world!\r\n"},
        // Back to ASCII with ESC ( B, as WHATWG encoders write it.
        Case{"KanjiAtTheEndReturnsToAscii", "\x93\xFA\x96\x7B", kEnterKanji + "\x46\x7C\x4B\x5C" + kBackToAscii},
        Case{"KanjiThenAsciiReturnsToAscii", "\x93\xFA\x96\x7B" "abc", kEnterKanji + "\x46\x7C\x4B\x5C" + kBackToAscii + "abc"},
        Case{"AsciiKanjiAscii", "a\x93\xFA" "b", "a" + kEnterKanji + "\x46\x7C" + kBackToAscii + "b"},
        Case{"TrailByteBackslash", "\x95\x5C", kEnterKanji + "\x49\x3D" + kBackToAscii},
        // Half-width katakana go out as their full-width forms.
        Case{"HalfWidthKatakanaFullWidth", "\xB1", kEnterKanji + "\x25\x22" + kBackToAscii},
        Case{"KatakanaAfterKanji", "\x93\xFA\xB1", kEnterKanji + "\x46\x7C\x25\x22" + kBackToAscii},
        Case{"StopsAtNul", "ab\0\x93"s, "ab"}),
    [](const auto& info) { return info.param.name; });

// A second byte must lie in 0x40 to 0xFC and not be 0x7F, so the cases sit just outside: 0x3F,
// 0x7F and 0xFD.
TEST(SjisToIsoFailureTest, MalformedDoubleByteFailsAndKeepsOutput) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"lone lead at end", "abc\x93"},
      {"lead before NUL", "ab\x93\0\x40"s},
      {"trail below range", "\x93\x3F"},
      {"trail 0x7F", "\x93\x7F"},
      {"trail above range", "\x93\xFD"},
      {"malformed after valid kanji", "\x93\xFA" "a\xE0\x20"},
      // Bytes and pairs no ISO-2022-JP reader could get.
      {"0x80", "\x80"},
      {"0xA0", "\xA0"},
      {"0xFD", "\xFD"},
      {"user-defined area", "\xF0\x40"},
      {"user-defined area end", "\xF9\xFC"},
      {"unassigned pair", "\xFC\xFC"},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(SjisToIso2022Jp(c.input, out), 0) << c.name;
    // Holds even when valid text precedes the fault: the good 93 FA before E0 20 must not reach
    // the caller.
    EXPECT_EQ(out, "untouched") << c.name;
  }
}

}  // namespace
