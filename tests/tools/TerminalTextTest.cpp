// What the tarvex command prints of the text from mail on a terminal.
#include <gtest/gtest.h>

#include <string>

#include "TerminalText.h"

namespace {

TEST(TerminalTextTest, ControlCharactersAreShownEscaped) {
  struct {
    const char* label;
    std::string text;
    bool bKeepLineBreaks;
    std::string shown;
  } cases[] = {
      {"plain text", "件名 subject\t1", false, "件名 subject\t1"},
      {"window title", "\x1b]0;owned\x07", false, "\\x1b]0;owned\\x07"},
      {"clear screen", "a\x1b[2Jb", true, "a\\x1b[2Jb"},
      {"clipboard write", "\x1b]52;c;ZXZpbA==\x1b\\", true, "\\x1b]52;c;ZXZpbA==\\x1b\\"},
      {"line breaks kept in a body", "one\ntwo\r\n", true, "one\ntwo\\x0d\n"},
      {"line breaks escaped in a line", "one\ntwo", false, "one\\x0atwo"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), false, "a\\x00b\\x7f"},
      // U+009B is the one-byte CSI; U+00A0 is printable.
      {"C1 controls", "\xc2\x9b" "2J\xc2\x85\xc2\xa0", false, "\\u009b2J\\u0085\xc2\xa0"},
      // U+202E shows what follows backwards ("txt.exe" as "exe.txt").
      {"bidirectional override", "a\xe2\x80\xaetxt.exe", false, "a\\u202etxt.exe"},
      {"other three-byte characters", "\xe2\x80\x94\xe3\x81\x82", false, "\xe2\x80\x94\xe3\x81\x82"},
      {"broken UTF-8 passes", "\xc2\xe2\x80", false, "\xc2\xe2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForTerminal(c.text, c.bKeepLineBreaks), c.shown) << c.label;
}

}  // namespace
