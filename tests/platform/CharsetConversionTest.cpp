// Mail text in the charsets other readers send, as the code page 932 text a
// host reads, through the system's converter (iconv, or the Windows code
// pages). The expected texts are CP932 literals.
#include <gtest/gtest.h>

#include <string>

#include "common/Cp932Escapes.h"
#include "platform/CharsetConversion.h"

namespace {

struct CharsetCase {
  const char* label;
  const char* charset;
  std::string bytes;
  std::string expected;
  size_t nUnmappable;
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.label; }

class CharsetConversion : public testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetConversion, GivesTheCp932Text) {
  const CharsetCase& c = GetParam();
  const Platform::Cp932Conversion result = Platform::ConvertCharsetToCp932(c.bytes, c.charset);
  EXPECT_TRUE(result.bKnownCharset);
  EXPECT_EQ(result.strText, c.expected);
  EXPECT_EQ(result.nUnmappable, c.nUnmappable);
}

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

TEST(CharsetConversionLabels, AnUnknownLabelIsSaidSo) {
  const Platform::Cp932Conversion result = Platform::ConvertCharsetToCp932("abc", "x-no-such-charset");
  EXPECT_FALSE(result.bKnownCharset);
  EXPECT_EQ(result.strText, "abc");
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
