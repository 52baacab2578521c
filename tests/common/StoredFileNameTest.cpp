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

std::string Repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// A Windows folder of 'chars' characters, of them 'doubleByte' "深".
std::string Folder(int chars, int doubleByte = 0) {
  return "C:\\" + Repeated("深", doubleByte) + std::string(chars - 3 - doubleByte, 'f');
}

// The room left in the path: with kWindows the folder, its separator, the
// name and the terminator fit in 260 UTF-16 units, where a code page 932
// character of either width is one.
struct PathRoomCase {
  const char* label;
  std::string folder;
  std::string name;
  FileNameRules rules;
  size_t maxBytes;
  std::string stored;
};

void PrintTo(const PathRoomCase& c, std::ostream* os) { *os << c.label; }

class StoredFileNamePathRoomTest : public ::testing::TestWithParam<PathRoomCase> {};

TEST_P(StoredFileNamePathRoomTest, FitsThePath) {
  const PathRoomCase& c = GetParam();
  EXPECT_EQ(MakeStoredFileName(c.name, c.rules, c.maxBytes, c.folder), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StoredFileNamePathRoomTest,
    ::testing::Values(
        // 260 - 200 - 1 (separator) - 1 (terminator) = 58.
        PathRoomCase{"KeepsTheExtension", Folder(200), std::string(100, 'n') + ".pdf", kWindows, 255,
                     std::string(54, 'n') + ".pdf"},
        PathRoomCase{"FolderEndingInASeparator", Folder(199) + "\\", std::string(100, 'n'), kWindows, 255,
                     std::string(59, 'n')},
        // 表 ends in the byte of "\": no separator, one is added.
        PathRoomCase{"FolderEndingInTrailByte", Folder(199) + "表", std::string(100, 'n'), kWindows, 255,
                     std::string(58, 'n')},
        // 203 bytes but 103 characters: 260 - 104 - 1 = 155.
        PathRoomCase{"DoubleByteFolderCountsCharacters", Folder(103, 100), std::string(300, 'a'), kWindows, 255,
                     std::string(155, 'a')},
        // 58 characters of two bytes each, well within 255 bytes.
        PathRoomCase{"DoubleByteNameCountsCharacters", Folder(200), Repeated("名", 100), kWindows, 255,
                     Repeated("名", 58)},
        // The bytes limit still holds where the path leaves more room.
        PathRoomCase{"BytesLimitInAShortFolder", Folder(10), Repeated("名", 200), kWindows, 255, Repeated("名", 127)},
        // Room kept for what the caller adds (".eml") is kept in the path too.
        PathRoomCase{"RoomForWhatTheCallerAdds", Folder(200), std::string(100, 's'), kWindows, 251,
                     std::string(54, 's')},
        PathRoomCase{"FitsAsItIs", Folder(200), std::string(58, 'n'), kWindows, 255, std::string(58, 'n')},
        // 260 - 250 - 2 = 8: "COM1.txt" would be a device.
        PathRoomCase{"ShortenedIntoADeviceName", Folder(250), "COM1xyz.txt", kWindows, 255, "_COM.txt"},
        // Too short for the extension and a piece of the name.
        PathRoomCase{"NoRoomForTheExtension", Folder(255), "report.pdf", kWindows, 255, "rep"},
        // No name fits at all: it is not cut for the path (the write fails
        // rather than the name reading as missing).
        PathRoomCase{"FolderLeavesNoRoom", Folder(258), "report.pdf", kWindows, 255, "report.pdf"},
        PathRoomCase{"NoFolderNoPathLimit", "", std::string(300, 'n'), kWindows, 255, std::string(255, 'n')},
        PathRoomCase{"PosixHasNoPathLimitHere", "/" + std::string(250, 'f'), std::string(300, 'n'), kPosix, 255,
                     std::string(255, 'n')}),
    [](const ::testing::TestParamInfo<PathRoomCase>& info) { return std::string(info.param.label); });

}  // namespace
