// Mail text in the charsets other readers send, as the code page 932 text a
// host reads, through the system's converter (iconv, or the Windows code
// pages). The expected texts are CP932 literals.
#include <gtest/gtest.h>

#include <string>

#include "common/Cp932Escapes.h"
#include "platform/CharsetConversion.h"

namespace {

// Each row of the table goes once through ConvertCharsetToCp932 and must match in text and in the
// count of lost characters, with its charset recognised. A separate test gives a charset name the
// converter does not know.
struct CharsetCase {
  const char* label;
  const char* charset;
  std::string bytes;
  std::string expected;
  // Counts characters, not bytes: the two bytes C3 A9 after "caf" add 1 and leave a single 〓.
  size_t nUnmappable;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CharsetCase.
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.label; }

class CharsetConversion : public testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetConversion, GivesTheCp932Text) {
  const CharsetCase& c = GetParam();
  const Platform::Cp932Conversion result = Platform::ConvertCharsetToCp932(c.bytes, c.charset);
  EXPECT_TRUE(result.bKnownCharset);
  EXPECT_EQ(result.strText, c.expected);
  EXPECT_EQ(result.nUnmappable, c.nUnmappable);
}

// "\xA7" "1" is split because a hex escape swallows every hex digit after it. Without a name
// generator the cases are numbered, so labels may contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Charsets, CharsetConversion,
    testing::Values(
        CharsetCase{"UTF-8 kanji", "UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC", "日本", 0},
        CharsetCase{"label ignoring case", "utf-8", "ok \xE6\x97\xA5", "ok 日", 0},
        CharsetCase{"wave dash as Windows writes it", "UTF-8", "\xE3\x80\x9C", "～", 0},
        CharsetCase{"a letter code page 932 lacks", "UTF-8", "caf\xC3\xA9", "caf〓", 1},
        CharsetCase{"ISO-8859-1 degree sign", "ISO-8859-1", "20\xB0", "20°", 0},
        CharsetCase{"ISO-8859-15 section sign", "ISO-8859-15", "\xA7" "1", "§1", 0},
        CharsetCase{"Windows-1252 euro sign", "windows-1252", "\x80", "〓", 1},
        CharsetCase{"EUC-JP kanji", "EUC-JP", "\xC6\xFC\xCB\xDC", "日本", 0},
        CharsetCase{"Shift_JIS passes as it is", "Shift_JIS", "日本", "日本", 0},
        CharsetCase{"ISO-2022-JP", "ISO-2022-JP", "\x1B$BF|K\\\x1B(B", "日本", 0}));

// Labels as the WHATWG table reads them, and text whose label is missing
// or wrong. The conversions that need no system converter, and the
// Windows code pages every Windows has.
INSTANTIATE_TEST_SUITE_P(
    Labels, CharsetConversion,
    testing::Values(
        CharsetCase{"latin1 is windows-1252", "latin1", "\x93q\x94", "\x81\x67q\x81\x68", 0},
        CharsetCase{"iso-8859-1 is windows-1252", "ISO-8859-1", "\x85", "\x81\x63", 0},
        CharsetCase{"blanks around a label", " windows-1252\t", "\x93", "\x81\x67", 0},
        CharsetCase{"ks_c_5601-1987 is EUC-KR", "ks_c_5601-1987", "\xEC\xED\xDC\xE2", "日本", 0},
        CharsetCase{"iso-2022-kr is the replacement encoding", "iso-2022-kr", "\x1B$)C\x0EGQ\x0F", "〓", 1},
        CharsetCase{"the replacement encoding of nothing is nothing", "hz-gb-2312", "", "", 0},
        CharsetCase{"utf-16 is little-endian", "utf-16", std::string("\xE5\x65\x2C\x67" "a\0", 6), "日本a", 0},
        CharsetCase{"UTF-16BE with a pair and a lone surrogate", "UTF-16BE",
                    std::string("\xD8\x3D\xDE\x00\xDC\x00\x00" "b", 8), "〓〓b", 2},
        CharsetCase{"x-user-defined", "x-user-defined", "a\x80", "a〓", 1},
        CharsetCase{"windows-31j is Shift_JIS", "Windows-31J", "日本", "日本", 0},
        // No label, US-ASCII, or a label nobody knows: UTF-8 when the 8-bit
        // bytes are valid UTF-8, else Shift_JIS (and ISO-2022-JP escapes).
        CharsetCase{"no label, UTF-8", "", "\xE6\x97\xA5\xE6\x9C\xAC", "日本", 0},
        CharsetCase{"US-ASCII, UTF-8", "us-ascii", "Envoy\xC3\xA9", "Envoy〓", 1},
        CharsetCase{"US-ASCII, Shift_JIS", "US-ASCII", "日本", "日本", 0},
        CharsetCase{"no label, escapes and UTF-8 bytes", "", "\x1B$BF|\x1B(B \xC3\xA9", "日 \xC3\xA9", 0},
        CharsetCase{"ISO-2022-JP label, EUC-JP bytes", "iso-2022-jp", "\xC6\xFC\xCB\xDC", "日本", 0},
        CharsetCase{"ISO-2022-JP label, raw Shift_JIS that is no EUC-JP", "ISO-2022-JP", "\x93\xFA\x96\x7B", "日本", 0}));

TEST(CharsetConversionLabels, AnUnknownLabelIsSaidSo) {
  const Platform::Cp932Conversion result = Platform::ConvertCharsetToCp932("abc", "x-no-such-charset");
  EXPECT_FALSE(result.bKnownCharset);
  EXPECT_EQ(result.strText, "abc");
  // Read as a text without a label: valid UTF-8 as UTF-8.
  EXPECT_EQ(Platform::ConvertCharsetToCp932("\xE6\x97\xA5", "x-no-such-charset").strText, "日");
}

// For a Unicode host what code page 932 lacks stays as its escape, uncounted,
// while the scope lives; invalid UTF-8 is still a counted geta mark.
TEST(CharsetConversionLabels, UnicodeHostKeepsWhatCodePage932Lacks) {
  const std::string utf8 = "J\xC3\xBCrgen\xF0\xA0\xAE\xB7\xE7\x94\xB0\xFF";
  std::string expected = "J";
  Common::AppendCp932Escape(expected, 0xFC);
  expected += "rgen";
  Common::AppendCp932Escape(expected, 0x20BB7);
  expected += "田〓";
  {
    const Platform::CKeepUnmappable keep;
    const Platform::Cp932Conversion kept = Platform::ConvertCharsetToCp932(utf8, "UTF-8");
    EXPECT_EQ(kept.strText, expected);
    EXPECT_EQ(kept.nUnmappable, 1u);
  }
  const Platform::Cp932Conversion replaced = Platform::ConvertCharsetToCp932(utf8, "UTF-8");
  EXPECT_EQ(replaced.strText, "J〓rgen〓田〓");
  EXPECT_EQ(replaced.nUnmappable, 3u);
}

}  // namespace
