// What the tool hands the library: UTF-8 arguments as CP932, refused with
// the argument named when they cannot be represented.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "LibraryText.h"

namespace {

std::string RefusalOf(std::string_view argument, std::string_view utf8) {
  try {
    ToLibraryText(argument, utf8);
  } catch (const CCommandLineError& error) {
    return error.Message();
  }
  return "(accepted)";
}

TEST(ToLibraryText, ConvertsJapaneseToCp932) {
  const struct {
    const char* utf8;
    std::string cp932;
  } cases[] = {
      {"abc", "abc"},
      {"日本", "\x93\xFA\x96\x7B"},
      {"ｱ", "\xB1"},
      {"①", "\x87\x40"},  // NEC extension
      // An input method's WAVE DASH is the JIS character 1-33, as is CP932's
      // full-width tilde.
      {"〜", "\x81\x60"},
      {"～", "\x81\x60"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLibraryText("--subject", c.utf8), c.cp932) << c.utf8;
}

TEST(ToLibraryText, RefusalNamesTheArgumentAndTheCharacter) {
  EXPECT_EQ(RefusalOf("--subject", "ab😀"),
            "--subject: the character U+1F600 \"😀\" (at character 3) cannot be represented in Shift_JIS");
  EXPECT_EQ(RefusalOf("--from", "한"),
            "--from: the character U+D55C \"한\" (at character 1) cannot be represented in Shift_JIS");
  EXPECT_EQ(RefusalOf("--to", "a\xFF"), "--to: is not valid UTF-8: byte 0xFF (at character 2)");
  EXPECT_EQ(RefusalOf("--to", "\xE6\x97"), "--to: is not valid UTF-8: byte 0xE6 (at character 1)");
}

// An address's refusal never shows a character of its password.
TEST(ToLibraryAddress, RefusalKeepsThePasswordHidden) {
  const struct {
    const char* utf8;
    const char* refusal;
  } cases[] = {
      {"pop3s://bob:pä1@host", "--pop: a character of the password in the address cannot be represented in Shift_JIS"},
      {"bob:pä1@host:110", "--pop: a character of the password in the address cannot be represented in Shift_JIS"},
      {"pop3s://bob:pw@hö",
       "--pop: the character U+00F6 \"ö\" (at character 18) cannot be represented in Shift_JIS"},
      {"pop3s://hö", "--pop: the character U+00F6 \"ö\" (at character 10) cannot be represented in Shift_JIS"},
  };
  for (const auto& c : cases) {
    std::string refusal = "(accepted)";
    try {
      ToLibraryAddress("--pop", c.utf8);
    } catch (const CCommandLineError& error) {
      refusal = error.Message();
    }
    EXPECT_EQ(refusal, c.refusal) << c.utf8;
  }
  EXPECT_EQ(ToLibraryAddress("--pop", "pop3s://bob:日本@host"), "pop3s://bob:\x93\xFA\x96\x7B@host");
}

TEST(ToLibraryBody, MakesLineEndsCrLfAndLeavesTheLastToTheMailEnd) {
  EXPECT_EQ(ToLibraryBody("--body", "a\nb\r\nc\rd\n"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(ToLibraryBody("--body", "日本\n\n"), "\x93\xFA\x96\x7B\r\n");
  EXPECT_EQ(ToLibraryBody("--body", "no line end"), "no line end");
}

TEST(ToLibraryBody, RefusesNulBytes) {
  EXPECT_THROW(ToLibraryBody("--body-file", std::string("a\0b", 3)), CCommandLineError);
}

}  // namespace
