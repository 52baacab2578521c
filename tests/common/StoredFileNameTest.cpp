// The rule that makes a stored file name out of a name from a message.
#include <gtest/gtest.h>

#include <string>

#include "common/Cp932.h"
#include "common/StoredFileName.h"

namespace {

using Common::FileNameRules;
using Common::MakeStoredFileName;

struct NameCase {
  const char* label;
  std::string name;
  FileNameRules rules;
  std::string stored;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class StoredFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StoredFileNameTest, GivesTheStoredName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(MakeStoredFileName(c.name, c.rules), c.stored);
}

constexpr FileNameRules kPosix = FileNameRules::kPosix;
constexpr FileNameRules kWindows = FileNameRules::kWindows;

INSTANTIATE_TEST_SUITE_P(
    Names, StoredFileNameTest,
    ::testing::Values(
        NameCase{"Plain", "report.pdf", kPosix, "report.pdf"},
        NameCase{"PathsOfEveryKind", "C:\\x/y\\z.txt", kPosix, "z.txt"},
        // 表 is 0x95 0x5C: its trail byte is no separator.
        NameCase{"TrailByteBackslash", "表.txt", kPosix, "表.txt"},
        NameCase{"LineBreaksAndEscape", "a\r\nb\x1b[2J\a.txt", kPosix, "a__b_[2J_.txt"},
        NameCase{"NulAndDelete", std::string("a\0b\x7f", 4), kPosix, "a_b_"},
        NameCase{"LeadingBlanks", "  \t x y", kPosix, "____x y"},
        NameCase{"LeadingDoubleByteSpace", "\x81\x40name", kPosix, "_name"},
        NameCase{"TrailingBlanksStay", "x  ", kPosix, "x  "},
        NameCase{"DotNames", "..", kPosix, ""},
        NameCase{"SingleDot", "dir/.", kPosix, ""},
        NameCase{"Empty", "", kPosix, ""},
        NameCase{"EndsInSeparator", "dir\\", kPosix, ""},
        NameCase{"WindowsCharactersKeptOnPosix", "a<b>\"c|d?*.txt", kPosix, "a<b>\"c|d?*.txt"},
        NameCase{"WindowsCharacters", "a<b>\"c|d?*.txt", kWindows, "a_b__c_d__.txt"},
        // ソ is 0x83 0x7C: its trail byte is no "|".
        NameCase{"TrailBytePipe", "ソ.txt", kWindows, "ソ.txt"},
        NameCase{"DeviceName", "CON", kWindows, "_CON"},
        NameCase{"DeviceNameAnyCaseWithExtension", "com1.txt", kWindows, "_com1.txt"},
        NameCase{"DeviceNameBeforeBlanks", "nul .tar.gz", kWindows, "_nul .tar.gz"},
        NameCase{"NoDeviceName", "CONSOLE.txt", kWindows, "CONSOLE.txt"},
        NameCase{"NoDeviceNumber", "LPT0", kWindows, "LPT0"},
        NameCase{"DeviceNameOnPosix", "CON", kPosix, "CON"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(StoredFileNameLengthTest, LongNamesAreShortenedKeepingTheExtension) {
  const std::string stored = MakeStoredFileName(std::string(5000, 'n') + ".pdf", kPosix);
  EXPECT_EQ(stored, std::string(251, 'n') + ".pdf");
  EXPECT_EQ(MakeStoredFileName(std::string(300, 'L'), kPosix, 251), std::string(251, 'L'));
  // An "extension" as long as a name is shortened with the name.
  const std::string longTail = "a." + std::string(400, 'e');
  EXPECT_EQ(MakeStoredFileName(longTail, kPosix), longTail.substr(0, 255));
  // Exactly at the limit: untouched.
  EXPECT_EQ(MakeStoredFileName(std::string(255, 'x'), kPosix), std::string(255, 'x'));
}

TEST(StoredFileNameLengthTest, ShortensAtACharacterBoundary) {
  // 251 bytes of room before ".txt": 125 double-byte characters and no
  // half of the 126th, at both alignments.
  for (const std::string& prefix : {std::string(), std::string("a")}) {
    std::string name = prefix;
    for (int i = 0; i < 200; ++i) name += "日";
    const std::string stored = MakeStoredFileName(name + ".txt", kPosix);
    ASSERT_LE(stored.size(), 255u);
    ASSERT_GE(stored.size(), 254u);
    EXPECT_EQ(stored.substr(stored.size() - 4), ".txt");
    const std::string stem = stored.substr(0, stored.size() - 4);
    EXPECT_EQ(Common::Cp932PrefixLength(stem, stem.size()), stem.size());
    EXPECT_EQ(stem.substr(0, prefix.size()), prefix);
    for (size_t pos = prefix.size(); pos < stem.size(); pos += 2) EXPECT_EQ(stem.substr(pos, 2), "日") << pos;
  }
  // Without room for a piece of the name before the extension, the whole
  // name is shortened; without room for one character, nothing is left.
  EXPECT_EQ(MakeStoredFileName("日日.txt", kPosix, 5), "日日");
  EXPECT_EQ(MakeStoredFileName("日", kPosix, 1), "");
}

}  // namespace
