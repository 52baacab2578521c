#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/Cp932.h"
#include "common/Cp932Escapes.h"

namespace {

using Common::AppendCp932Escape;
using Common::Cp932EscapesAsGetaMarks;
using Common::HasCp932Escapes;
using Common::ReadCp932Escape;

std::string Escape(uint32_t codePoint) {
  std::string out;
  AppendCp932Escape(out, codePoint);
  return out;
}

class Cp932EscapeRoundTripTest : public ::testing::TestWithParam<uint32_t> {};

// Every byte of an escape is 0x80 or more, so no search for "\", "/", ":",
// "." or a blank can stop inside one, and the searches that step over
// double-byte characters take it as three whole characters.
TEST_P(Cp932EscapeRoundTripTest, ReadsBackAndHoldsNoAsciiByte) {
  const std::string escape = Escape(GetParam());
  ASSERT_EQ(escape.size(), Common::kCp932EscapeBytes);
  for (const char c : escape) EXPECT_GE(static_cast<unsigned char>(c), 0x80);
  const std::string path = "C:\\" + escape + "\\x";
  EXPECT_EQ(path.substr(Common::Cp932AfterLastOf(path, "\\/:")), "x");
  EXPECT_EQ(Common::Cp932AfterLastOf(path.substr(0, path.size() - 2), "\\/:"), 3u);
  uint32_t read = 0;
  ASSERT_TRUE(ReadCp932Escape(path, 3, read));
  EXPECT_EQ(read, GetParam());
}

// ü, 𠮷 (beyond the BMP), the last code point, a lone surrogate a
// Windows file name may hold, the first code point.
INSTANTIATE_TEST_SUITE_P(CodePoints, Cp932EscapeRoundTripTest,
                         ::testing::Values(0xFCu, 0x20BB7u, 0x10FFFFu, 0xD800u, 0u));

TEST(Cp932EscapesTest, OnlyWholeEscapesOnCharacterBoundariesAreRead) {
  const std::string escape = Escape(0x20BB7);
  uint32_t read = 0;
  // Cut short, or with a digit out of range.
  EXPECT_FALSE(ReadCp932Escape(escape.substr(0, 5), 0, read));
  std::string bad = escape;
  bad[3] = '\x40';
  EXPECT_FALSE(ReadCp932Escape(bad, 0, read));
  // Past U+10FFFF is no escape: 0x85 0xFC 0x86 0xFC 0x86 0xFC.
  EXPECT_FALSE(ReadCp932Escape("\x85\xFC\x86\xFC\x86\xFC", 0, read));
  // "\x81\x85" is one character; the bytes after it are no escape even
  // though they would be one from its trail byte on.
  const std::string shifted = "\x81" + escape.substr(0, 5) + "\x80";
  EXPECT_FALSE(HasCp932Escapes(shifted));
  EXPECT_EQ(Cp932EscapesAsGetaMarks(shifted), shifted);
}

TEST(Cp932EscapesTest, CodePage932ReadersSeeGetaMarks) {
  const std::string text = "J" + Escape(0xFC) + "rgen" + Escape(0x20BB7) + "田\\MAIL";
  EXPECT_TRUE(HasCp932Escapes(text));
  EXPECT_EQ(Cp932EscapesAsGetaMarks(text), "J〓rgen〓田\\MAIL");
  EXPECT_EQ(Cp932EscapesAsGetaMarks("表示\\ソ"), "表示\\ソ");
}

}  // namespace
