// Header text as Shift_JIS: encoded words and RFC 2231 values in the
// charsets senders use, converted with the WHATWG mapping.
#include <gtest/gtest.h>

#include <string>

#include "codec/Cp932Unicode.h"
#include "codec/HeaderText.h"

namespace {

// A header value as received and the Shift_JIS bytes it must become. The literals holding Japanese
// text are compared byte for byte, so this source has to stay in Shift_JIS for these rows to hold.
struct HeaderCase {
  const char* name;
  std::string value;
  std::string sjis;
};

class HeaderValueAsSjisTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderValueAsSjisTest, Converts) { EXPECT_EQ(Codec::HeaderValueAsSjis(GetParam().value), GetParam().sjis); }

// In the emoji row the four UTF-8 bytes F0 9F 98 80 become a single "_", and the letters around
// them survive. In the folded row the line end and the blank between the two words vanish, so the
// texts join directly.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderValueAsSjisTest,
    testing::Values(HeaderCase{"Plain", "abc", "abc"},
                    HeaderCase{"RawShiftJis", "表示", "表示"},
                    HeaderCase{"Iso2022JpWord", "=?ISO-2022-JP?B?GyRCRy9FWUpzOXAbKEI=?=", "年度報告"},
                    HeaderCase{"Utf8Word", "=?UTF-8?B?6KuL5rGC5pu4?=", "請求書"},
                    HeaderCase{"Utf8QWord", "=?utf-8?q?=E8=AB=8B?=", "請"},
                    // A character code page 932 lacks costs only itself.
                    HeaderCase{"Utf8Emoji", "=?UTF-8?B?YfCfmIBi?=", "a_b"},
                    HeaderCase{"FoldedWords", "=?ISO-2022-JP?B?GyRCMnE1RBsoQg==?=\r\n =?ISO-2022-JP?B?GyRCO3FOQRsoQg==?=",
                               "会議資料"},
                    HeaderCase{"RawIso2022Jp", "\x1b$B2q5D\x1b(B x", "会議 x"}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// The sections row splits one character: E8 AB ends section 0 and 8B is section 1, so the bytes
// must be joined before they are converted. Section 2 has no trailing asterisk and is taken
// literally. In the missing row, "name" must not match the end of "filename".
TEST(FindParameterAsSjisTest, EveryFormOfAName) {
  struct Case {
    const char* what;
    std::string value;
    bool bFound;
    std::string sjis;
  } cases[] = {
      {"plain", "application/x; name=\"a b.txt\"", true, "a b.txt"},
      {"token", "application/x; name=a.txt; other=1", true, "a.txt"},
      {"extended", "application/x; name*=UTF-8''%E8%AB%8B.txt", true, "請.txt"},
      {"extended wins over plain", "application/x; name=old; name*=UTF-8''%E8%AB%8B", true, "請"},
      {"sections", "application/x;\r\n name*0*=UTF-8''%E8%AB;\r\n name*1*=%8B;\r\n name*2=.txt", true, "請.txt"},
      {"ISO-2022-JP extended", "a/b; name*=iso-2022-jp''%1B$B@A%1B(B", true, "請"},
      {"encoded word", "a/b; name=\"=?ISO-2022-JP?B?GyRCRTpJVRsoQi50eHQ=?=\"", true, "添付.txt"},
      // 0x95 0x5C: a trail byte, not a quoted pair.
      {"raw Shift_JIS", "a/b; name=\"表.txt\"", true, "表.txt"},
      {"semicolon inside quotes", "a/b; x=\"1;2\"; name=n", true, "n"},
      {"missing", "a/b; filename=x", false, ""},
  };
  for (const Case& c : cases) {
    // Starting from old content shows that the result replaces it, and that a missing parameter
    // leaves the string empty.
    std::string out = "stale";
    EXPECT_EQ(Codec::FindParameterAsSjis(c.value, "name", out), c.bFound) << c.what;
    EXPECT_EQ(out, c.sjis) << c.what;
  }
}

// Each row is checked in both directions, so only characters whose Shift_JIS code comes back
// unchanged belong in this table. Codes that share a character with another are tested separately
// below.
TEST(Cp932UnicodeTest, BothWaysWithTheWhatwgMapping) {
  struct Case {
    const char* what;
    std::string sjis;
    std::string utf8;
  } cases[] = {
      {"ASCII and kanji", "a請", "a\xE8\xAB\x8B"},
      {"half-width katakana stay half-width", "\xB1", "\xEF\xBD\xB1"},
      {"wave dash is U+FF5E", "\x81\x60", "\xEF\xBD\x9E"},
      {"NEC row 13", "\x87\x40", "\xE2\x91\xA0"},
  };
  for (const Case& c : cases) {
    std::string utf8;
    EXPECT_TRUE(Codec::AppendCp932AsUtf8(utf8, c.sjis)) << c.what;
    EXPECT_EQ(utf8, c.utf8) << c.what;
    std::string back;
    EXPECT_TRUE(Codec::AppendUtf8AsCp932(back, c.utf8)) << c.what;
    EXPECT_EQ(back, c.sjis) << c.what;
  }
  // The Shift_JIS encoder writes the IBM extension code, not the NEC-selected one.
  std::string back;
  EXPECT_TRUE(Codec::AppendUtf8AsCp932(back, "\xE9\xAB\x99"));  // 髙
  EXPECT_EQ(back, "\xFB\xFC");
  // A lead byte without its trail, a byte that stands for no character, and an unassigned pair.
  // Each fails the whole call and appends nothing, unlike the header conversion, which puts "_"
  // for what it can't map.
  for (const std::string& bad : {std::string("\x82"), std::string("\xA0"), std::string("\x85\x40")}) {
    std::string out = "x";
    EXPECT_FALSE(Codec::AppendCp932AsUtf8(out, bad));
    EXPECT_EQ(out, "x");
  }
  std::string out;
  // First a character that code page 932 lacks, then a three-byte sequence cut after two bytes.
  EXPECT_FALSE(Codec::AppendUtf8AsCp932(out, "\xF0\x9F\x98\x80"));
  EXPECT_FALSE(Codec::AppendUtf8AsCp932(out, "\xE8\xAB"));
}

}  // namespace
