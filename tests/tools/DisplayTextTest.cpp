// The tool's display of what the library gives back: subjects with encoded
// words, message texts and paths, from whatever charset into UTF-8.
#include <gtest/gtest.h>

#include "DisplayText.h"
#include "EncodedWords.h"

namespace {

struct HeaderCase {
  const char* name;
  std::string raw;
  std::string shown;
};

// "日本" is 46 7C 4B 5C in JIS X 0208 and 93 FA 96 7B in CP932.
const std::string kJisNihon = "\x1B$BF|K\\";
const std::string kSjisNihon = "\x93\xFA\x96\x7B";

class DecodeHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DecodeHeaderTest, ShowsTheTextInUtf8) {
  EXPECT_EQ(DecodeHeaderForDisplay(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Subjects, DecodeHeaderTest,
    ::testing::Values(
        HeaderCase{"Ascii", "Hello world", "Hello world"},
        // ESC $ B 日本 ESC ( B, as base64 in one word.
        HeaderCase{"Iso2022JpWord", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=", "日本"},
        // The library ends its subjects in double-byte mode, without ESC ( B.
        HeaderCase{"Iso2022JpEndingInDoubleByteMode", "=?ISO-2022-JP?B?GyRCRnxLXA==?=", "日本"},
        // ESC ( J (JIS X 0201 Roman) is what the library writes for ASCII:
        // "~" and "\" must not turn into an overline and a yen sign.
        HeaderCase{"RomanSetShownAsAscii", "=?ISO-2022-JP?B?" "GyRCRnxLXBsoSn5cYQ==" "?=", "日本~\\a"},
        // NEC row 13 (①, JIS 2D 21) is CP932 but not plain ISO-2022-JP.
        HeaderCase{"NecExtension", "=?iso-2022-jp?b?GyRCLSEbKEI=?=", "①"},
        HeaderCase{"HalfWidthKatakana", "=?ISO-2022-JP?B?GyhJMTIbKEI=?=", "ｱｲ"},
        HeaderCase{"LowerCaseAndBlankBetweenWords",
                   "=?iso-2022-jp?b?GyRCRnwbKEI=?= =?iso-2022-jp?b?GyRCS1wbKEI=?=", "日本"},
        HeaderCase{"TextAfterWordKeepsItsBlank", "=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?= news", "日本 news"},
        // "あ" (E3 81 82) split over two words is joined before conversion.
        HeaderCase{"Utf8CharacterSplitBetweenWords", "=?UTF-8?B?44E=?= =?UTF-8?B?gg==?=", "あ"},
        HeaderCase{"Utf8QEncoding", "=?UTF-8?Q?caf=C3=A9_au_lait?=", "café au lait"},
        HeaderCase{"ShiftJisWord", "=?Shift_JIS?B?k/qWew==?=", "日本"},
        HeaderCase{"OtherCharsetThroughIconv", "=?ISO-8859-1?Q?caf=E9?=", "café"},
        HeaderCase{"UnknownCharsetStaysEncoded", "=?x-no-such-charset?B?QUJD?=", "=?x-no-such-charset?B?QUJD?="},
        HeaderCase{"MalformedBase64StaysEncoded", "=?UTF-8?B?*@*?=", "=?UTF-8?B?*@*?="},
        HeaderCase{"UnclosedWordIsText", "=?UTF-8?B?QUJD", "=?UTF-8?B?QUJD"},
        // SendSMTPMailFile sends its subject as raw Shift_JIS bytes.
        HeaderCase{"RawShiftJis", kSjisNihon + " report", "日本 report"},
        HeaderCase{"RawIso2022Jp", kJisNihon + "\x1B(B!", "日本!"},
        HeaderCase{"RawUtf8", "日本語", "日本語"},
        HeaderCase{"FoldedAndEndingInCrLf", "=?UTF-8?B?44GC?=\r\n =?UTF-8?B?44GE?=\r\n", "あい"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(MailTextForDisplay, DropsTheEndOfMessageLineAndCarriageReturns) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {kSjisNihon + "\r\nline 2\r\n.\r\n", "日本\nline 2\n"},
      {"decoded base64, no dot line", "decoded base64, no dot line"},
      {".\r\n", ""},
      {"a line ending in a dot.\r\n", "a line ending in a dot.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MailTextForDisplay(c.text), c.shown) << c.text;
}

TEST(PathForDisplay, ShowsEachComponentInItsOwnCharset) {
  // A UTF-8 base folder and a file name that came in Shift_JIS.
  EXPECT_EQ(PathForDisplay("/home/ユーザー/MAIL_TEMP/" + kSjisNihon + ".txt"), "/home/ユーザー/MAIL_TEMP/日本.txt");
}

TEST(DecodeBase64, RejectsBytesOutsideTheAlphabetAndDataAfterPadding) {
  std::string bytes;
  EXPECT_TRUE(DecodeBase64("QUJD\r\nREVG", bytes));
  EXPECT_EQ(bytes, "ABCDEF");
  EXPECT_FALSE(DecodeBase64("QU=JD", bytes));
  EXPECT_FALSE(DecodeBase64("QU JD", bytes));
}

}  // namespace
