// Conversion between the terminal's UTF-8 and the library's Shift_JIS (code
// page 932), with glibc's iconv.
#pragma once

#include <string>
#include <string_view>

// Strict UTF-8 -> CP932. False when the text is not valid UTF-8 or holds a
// character that CP932 cannot represent; 'problem' then says which, e.g.
// "the character U+1F600 \"😀\" (at character 3) cannot be represented in Shift_JIS".
bool Utf8ToCp932(std::string_view utf8, std::string& cp932, std::string& problem);

// CP932 -> UTF-8 for display; bytes that are no CP932 become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

bool IsValidUtf8(std::string_view text);
