// Turning the library's results into UTF-8 for the terminal.
#pragma once

#include <string>
#include <string_view>

// ISO-2022-JP (with the JIS X 0201 Roman and katakana sets, and SO/SI) to
// CP932, by the JIS X 0208 <-> Shift_JIS arithmetic of code page 932, so
// that the NEC and IBM extensions that CP932 carries in ISO-2022-JP survive.
std::string Iso2022JpToCp932(std::string_view text);

// Bytes whose charset nobody declared: ISO-2022-JP when they hold an ESC,
// UTF-8 when they are valid UTF-8 (Shift_JIS text almost never is: its lead
// bytes 0x81-0x9F cannot start a UTF-8 sequence), otherwise CP932, the
// library's own code page.
std::string TextForDisplay(std::string_view bytes);

// A server address as the library was given it: as TextForDisplay, with the
// password of a user-info part replaced by "***", as the library's own
// status lines show it.
std::string AddressForDisplay(std::string_view bytes);

// A message text from RecvPopMail: as TextForDisplay, with CR LF as LF and
// the POP3 end-of-message line (a lone ".") removed.
std::string MailTextForDisplay(std::string_view bytes);

// A path from RecvPopMailFile: the base folder is in the file system's own
// bytes, the file name in the mail's; each component is shown on its own.
std::string PathForDisplay(std::string_view path);
