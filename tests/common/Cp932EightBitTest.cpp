// 8-bit text that is not Shift_JIS (UTF-8 mail, binary bytes) goes through
// the same code-page-932-aware searches: a byte of the lead range just
// before a line end must not swallow it.
#include <gtest/gtest.h>

#include <string>

#include "common/Cp932.h"

namespace {

using Common::Cp932Find;

TEST(Cp932EightBitTest, LeadRangeByteBeforeALineEndStandsAlone) {
  // "た" and "ト" in UTF-8 end in 0x9F and 0x88, both in the lead range.
  const std::string ta = "\xE3\x81\x9F";
  const std::string to = "\xE3\x83\x88";
  EXPECT_EQ(Cp932Find(ta + "\r\n.\r\n", "\r\n.\r\n"), 3u);
  EXPECT_EQ(Cp932Find("Subject: " + to + "\r\nFrom: x\r\n", "\r\n"), 12u);
  EXPECT_EQ(Common::Cp932FindByte(std::string("\x81\n", 2), '\n'), 1u);
  EXPECT_EQ(Common::Cp932PrefixLength(std::string("a\x81\r", 3), 2), 2u);
}

TEST(Cp932EightBitTest, ValidDoubleByteCharactersStillHideTheirTrailBytes) {
  // "ソ" is 0x83 0x5C: its trail byte is no backslash, and a double-byte
  // character whose trail byte is "@" is no "@".
  EXPECT_EQ(Cp932Find("ソx\\y", "\\"), 3u);
  EXPECT_EQ(Common::Cp932FindByte("\x81@a@", '@'), 3u);
}

}  // namespace
