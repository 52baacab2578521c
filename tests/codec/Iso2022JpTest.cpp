// The ISO-2022-JP readings (the library's and the display's) on damaged
// input, and the ends they report. The conversions themselves are checked
// against iconv by tests/api/JapaneseTextOracleTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "codec/Iso2022Jp.h"

namespace {

using Codec::DecodeEnd;

struct JisCase {
  const char* name;
  std::string_view in;
  std::string_view library;  // the default reading
  std::string_view display;  // SO as katakana, damage passed on
  DecodeEnd end;
};

class Iso2022JpReadingTest : public testing::TestWithParam<JisCase> {};

TEST_P(Iso2022JpReadingTest, BothReadings) {
  const JisCase& c = GetParam();
  std::string out;
  EXPECT_EQ(Codec::AppendIso2022JpAsSjis(out, c.in), c.end);
  EXPECT_EQ(out, c.library);
  Codec::Iso2022JpReading display;
  display.bShiftOutIsKatakana = true;
  display.bDamageEndsText = false;
  out.clear();
  EXPECT_EQ(Codec::AppendIso2022JpAsSjis(out, c.in, display), c.end);
  EXPECT_EQ(out, c.display);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Iso2022JpReadingTest,
    testing::Values(JisCase{"Plain", "\x1b$B$\"\x1b(Ba", "\x82\xa0" "a", "\x82\xa0" "a", DecodeEnd::kComplete},
                    JisCase{"Katakana", "\x1b(I\x31\x1b(B", "\xb1", "\xb1", DecodeEnd::kComplete},
                    JisCase{"ShiftOut", "\x0e\x31\x0f\x31", "\x31\x31", "\xb1\x31", DecodeEnd::kComplete},
                    JisCase{"LoneLastByte", "\x1b$B$\"$", "\x82\xa0", "\x82\xa0$", DecodeEnd::kTruncated},
                    JisCase{"LineBreakInDoubleMode", "\x1b$B$\"\r\n", "\x82\xa0", "\x82\xa0\r\n",
                            DecodeEnd::kMalformed},
                    // JIS X 0213 plane 1 (2000 and 2004) and the long JIS X
                    // 0208 designation read by the JIS X 0208 codes; the
                    // text after them is not lost.
                    JisCase{"Jis2004Plane1", "\x1b$(Q$\"\x1b(Ba", "\x82\xa0" "a", "\x82\xa0" "a",
                            DecodeEnd::kComplete},
                    JisCase{"Jis2000Plane1", "a\x1b$(O$\"$$\x1b(Bb", "a\x82\xa0\x82\xa2" "b",
                            "a\x82\xa0\x82\xa2" "b", DecodeEnd::kComplete},
                    JisCase{"LongDesignation", "\x1b$(B$\"\x1b(B", "\x82\xa0", "\x82\xa0", DecodeEnd::kComplete},
                    // A set not known here passes on as bytes, escape and
                    // all, up to the next known one.
                    JisCase{"UnknownSetPassesOn", "\x1b$(P!!\x1b(Ba\x1b$B$\"\x1b(B", "\x1b$(P!!a\x82\xa0",
                            "\x1b$(P!!a\x82\xa0", DecodeEnd::kComplete},
                    JisCase{"UnknownInDoubleMode", "\x1b$B$\"\x1b$A!!\x1b(Bz", "\x82\xa0\x1b$A!!z",
                            "\x82\xa0\x1b$A!!z", DecodeEnd::kComplete}),
    [](const testing::TestParamInfo<JisCase>& info) { return info.param.name; });

TEST(SjisToIso2022Jp, AppendsAndLeavesOutputAloneOnFailure) {
  std::string out = "x:";
  EXPECT_TRUE(Codec::AppendSjisAsIso2022Jp(out, "\x82\xa0" "a"));
  EXPECT_EQ(out, "x:\x1b$B$\"\x1b(Ba");
  EXPECT_FALSE(Codec::AppendSjisAsIso2022Jp(out, "a\x82"));
  EXPECT_EQ(out, "x:\x1b$B$\"\x1b(Ba");
}

struct EncodeCase {
  const char* name;
  std::string_view sjis;
  std::string_view jis;  // empty: refused
};

class SjisToIso2022JpTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(SjisToIso2022JpTest, WritesWhatWhatwgReadersDecode) {
  const EncodeCase& c = GetParam();
  std::string out;
  EXPECT_EQ(Codec::AppendSjisAsIso2022Jp(out, c.sjis), !c.jis.empty());
  EXPECT_EQ(out, c.jis);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SjisToIso2022JpTest,
    testing::Values(
        // Back to ASCII with ESC ( B: after ESC ( J readers show "\" as a
        // yen sign.
        EncodeCase{"BackslashAfterKanji", "\x8a\xbf" "C:\\temp", "\x1b$B4A\x1b(BC:\\temp"},
        // Half-width katakana go out full-width (0xB6 0xDE: KA and the
        // voiced mark, two characters).
        EncodeCase{"HalfWidthKatakana", "\xb6\xde\xa1", "\x1b$B%+!+!#\x1b(B"},
        // IBM extensions: the first JIS X 0208 code of the same character.
        EncodeCase{"IbmKanjiToNecSelected", "\xfb\xfc", "\x1b$B|b\x1b(B"},       // 髙 -> row 92
        EncodeCase{"IbmKanjiToRow89", "\xfa\xb1", "\x1b$Byu\x1b(B"},           // 﨑 -> row 89
        EncodeCase{"IbmRomanNumeral", "\xfa\x40", "\x1b$B|q\x1b(B"},            // ⅰ -> row 92
        EncodeCase{"IbmNotSignToRow2", "\xfa\x54", "\x1b$B\"L\x1b(B"},         // ￢ -> row 2
        EncodeCase{"IbmBecauseToRow2", "\xfa\x5b", "\x1b$B\"h\x1b(B"},         // ∵ -> row 2
        // NEC row 13 and the NEC-selected rows stay where they are.
        EncodeCase{"NecRow13", "\x87\x40\x87\x8d", "\x1b$B-!-m\x1b(B"},
        EncodeCase{"NecSelected", "\xed\x40", "\x1b$By!\x1b(B"},
        // NEC row 13 duplicates of row 2 go as the row 2 code.
        EncodeCase{"NecDuplicateOfRow2", "\x87\x90", "\x1b$B\"b\x1b(B"},  // ≒
        // Nothing a reader would get wrong goes out.
        EncodeCase{"UserDefinedArea", "a\xf0\x40", ""},
        EncodeCase{"LoneLeadAtEnd", "a\x82", ""},
        EncodeCase{"BadTrail", "\x82\x20", ""},
        EncodeCase{"UnassignedPair", "\x85\x40", ""},
        EncodeCase{"NoCharacterByte", "a\xa0", ""},
        EncodeCase{"ByteFD", "\xfd", ""},
        EncodeCase{"EscapeInText", "a\x1b(Jb", ""},
        EncodeCase{"ShiftOutInText", "a\x0eb", ""}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });


// Single-byte runs are scanned several bytes at a time for the bytes that
// switch the mode: a switch is found at every offset, and bytes that only
// look like one in part (controls, the same bits with others set) keep the
// run going as the text it is.
TEST(Iso2022JpRunScan, FindsEverySwitchAndPassesLookAlikes) {
  struct Switch {
    std::string_view in;
    std::string_view out;
    bool bKatakana;  // SO starts katakana
  };
  const Switch switches[] = {{"\x1b$B$\"\x1b(B", "\x82\xa0", false},
                             {"\x0e\x31\x0f", "\xb1", true},
                             {"\x0e", "", false},  // SO and SI alone only switch
                             {"\x0f", "", false}};
  const std::string filler("ab\r\n\x0c\x10\x1a\x1f\x8e\x8f\x9b\x2e\x4f\x1e\x0d\x7f xyz", 21);
  for (const Switch& w : switches) {
    for (size_t at = 0; at <= 2 * filler.size(); ++at) {
      const std::string before = (filler + filler).substr(0, at);
      SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(w.in)) << " at " << at);
      Codec::Iso2022JpReading reading;
      reading.bShiftOutIsKatakana = w.bKatakana;
      std::string out;
      EXPECT_EQ(Codec::AppendIso2022JpAsSjis(out, before + std::string(w.in) + filler, reading), DecodeEnd::kComplete);
      EXPECT_EQ(out, before + std::string(w.out) + filler);
    }
  }
}

}  // namespace
