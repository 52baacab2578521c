// What a status line may hold. Its text often comes from mail (a subject,
// a file name, a server's reply): a line end in it would start a second,
// forged record in the activity log, and other control characters would
// act on a terminal that shows the log or the listener's lines.
#pragma once

#include <string>
#include <string_view>

// Appends 'text' to 'line' with every C0 control character (0x00-0x1F)
// except TAB written as "_"; only an ESC that begins an ISO-2022-JP
// designation (ESC $ B, ESC ( B ...) stays, so a raw ISO-2022-JP subject
// still reads as Japanese. The bytes replaced never occur inside a
// double-byte Shift_JIS character, so the text stays valid.
void AppendStatusLineText(std::string& line, std::string_view text);
