// What a status line may hold of a text from mail: no line end that would
// forge a record of the activity log, no control character for a terminal.
#include <gtest/gtest.h>

#include <string>

#include "ui/StatusLineText.h"

namespace {

TEST(StatusLineTextTest, ControlCharactersBecomeUnderscores) {
  struct {
    const char* label;
    std::string text;
    std::string shown;
  } cases[] = {
      {"forged record", "hi\n2024/12/24 09:00:00 09:00:00 成功]", "hi_2024/12/24 09:00:00 09:00:00 成功]"},
      {"CR LF", "a\r\nb", "a__b"},
      {"NUL", std::string("a\0b", 3), "a_b"},
      {"TAB stays", "a\tb", "a\tb"},
      {"terminal escapes", "\x1b]0;title\x07\x1b[2J", "_]0;title__[2J"},
      {"ISO-2022-JP stays", "\x1b$B%F%9%H\x1b(B \x1b(J\x1b$@", "\x1b$B%F%9%H\x1b(B \x1b(J\x1b$@"},
      {"ESC at the end", "a\x1b", "a_"},
      {"ESC before half a designation", "a\x1b$", "a_$"},
      // DEL and the bytes of double-byte characters are no C0 characters.
      {"Shift_JIS and DEL", "表示\x7f", "表示\x7f"},
  };
  for (const auto& c : cases) {
    std::string line = "12:00:00 ";
    AppendStatusLineText(line, c.text);
    EXPECT_EQ(line, "12:00:00 " + c.shown) << c.label;
  }
}

}  // namespace
