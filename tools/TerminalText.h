// Text from mail shown on a terminal. A subject or body may carry control
// characters that the terminal would obey: ESC sequences that clear the
// screen, set the window title (OSC 0) or write the clipboard (OSC 52), a
// CR that overwrites what was printed, bidirectional overrides that show
// a name backwards. They are printed as visible escapes instead.
#pragma once

#include <string>
#include <string_view>

// 'utf8' with every C0 control character but TAB (and LF, with
// bKeepLineBreaks), DEL, the C1 controls U+0080-U+009F and the
// bidirectional embedding, override and isolate characters written as
// "\xNN" or "\uNNNN". Other bytes, valid UTF-8 or not, pass unchanged.
std::string EscapeForTerminal(std::string_view utf8, bool bKeepLineBreaks);
