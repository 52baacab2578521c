// Arguments and bodies made ready for the library: UTF-8 from the terminal
// becomes Shift_JIS (CP932). Text that cannot be converted is refused before
// anything is sent, with the argument named.
#pragma once

#include <string>
#include <string_view>

// Throws CCommandLineError "ARG: the character U+... cannot be represented in Shift_JIS".
std::string ToLibraryText(std::string_view argument, std::string_view utf8);

// A server address: as ToLibraryText, but the refusal never names a
// character of the password of a user-info part ("pop3s://bob:pw@host"):
// the place of any other character is counted in the address as shown, with
// "***" for the password.
std::string ToLibraryAddress(std::string_view argument, std::string_view utf8);

// A mail body: as ToLibraryText, with its line ends made CR LF (mail text
// and the library's host text both use CR LF) and without the final line
// end, which the end of the mail data supplies (so "a\nb\n" is received as
// "a\r\nb\r\n"). A NUL byte is refused: the library takes the body as a C
// string and would cut it there.
std::string ToLibraryBody(std::string_view argument, std::string_view utf8);

// The whole content of a body file ("-": standard input); throws
// CCommandLineError naming the argument when it cannot be read.
std::string ReadBodyFile(std::string_view argument, const std::string& path);

// A file the library is to read (an attachment, the file to send). Paths go
// to the library in the file system's own bytes, unconverted, because the
// library opens them by those bytes. Throws unless it names a readable
// regular file.
void CheckReadableFile(std::string_view argument, const std::string& path);
