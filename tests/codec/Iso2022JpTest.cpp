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
                            DecodeEnd::kMalformed}),
    [](const testing::TestParamInfo<JisCase>& info) { return info.param.name; });

TEST(SjisToIso2022Jp, AppendsAndLeavesOutputAloneOnFailure) {
  std::string out = "x:";
  EXPECT_TRUE(Codec::AppendSjisAsIso2022Jp(out, "\x82\xa0" "a"));
  EXPECT_EQ(out, "x:\x1b$B$\"\x1b(Ja");
  EXPECT_FALSE(Codec::AppendSjisAsIso2022Jp(out, "a\x82"));
  EXPECT_EQ(out, "x:\x1b$B$\"\x1b(Ja");
}

}  // namespace
