#include <gtest/gtest.h>

#include <string>

#include "common/Cp932.h"

namespace {

using Common::Cp932AfterLastOf;
using Common::Cp932Find;
using Common::Cp932FindByte;
using Common::Cp932PrefixLength;

// "ソ" is 0x83 0x5C and "表" is 0x95 0x5C: their trail bytes are backslashes.
TEST(Cp932Test, TrailByteIsNotABackslash) {
  const std::string text = "ソ表\\x";
  EXPECT_EQ(Cp932FindByte(text, '\\'), 4u);
  EXPECT_EQ(Cp932Find(text, "\\x"), 4u);
  EXPECT_EQ(Cp932FindByte("ソ表", '\\'), std::string::npos);
}

TEST(Cp932Test, FindFromAndMissing) {
  const std::string text = "a\r\nb\r\n";
  EXPECT_EQ(Cp932Find(text, "\r\n"), 1u);
  EXPECT_EQ(Cp932Find(text, "\r\n", 3), 4u);
  EXPECT_EQ(Cp932Find(text, "\r\n.\r\n"), std::string::npos);
  EXPECT_EQ(Cp932Find(std::string("a\0b", 3), std::string("\0b", 2)), 1u);
}

struct AfterLastCase {
  const char* text;
  const char* expected;
};

class Cp932AfterLastOfTest : public ::testing::TestWithParam<AfterLastCase> {};

TEST_P(Cp932AfterLastOfTest, ReducesToThePlainName) {
  const std::string text = GetParam().text;
  EXPECT_EQ(text.substr(Cp932AfterLastOf(text, "\\/:")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, Cp932AfterLastOfTest,
                         ::testing::Values(AfterLastCase{"a\\b\\c", "c"}, AfterLastCase{"dir/x.txt", "x.txt"},
                                           AfterLastCase{"C:name", "name"}, AfterLastCase{"plain", "plain"},
                                           AfterLastCase{"表示", "表示"}, AfterLastCase{"x\\ソ表", "ソ表"},
                                           AfterLastCase{"trailing/", ""}));

TEST(Cp932Test, PrefixNeverEndsInsideACharacter) {
  const std::string text = "ab表c";
  EXPECT_EQ(Cp932PrefixLength(text, 2), 2u);
  EXPECT_EQ(Cp932PrefixLength(text, 3), 2u);
  EXPECT_EQ(Cp932PrefixLength(text, 4), 4u);
  EXPECT_EQ(Cp932PrefixLength(text, 100), 5u);
}

}  // namespace
