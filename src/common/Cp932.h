// Searching Shift_JIS (code page 932) byte strings. The search steps over
// double-byte characters (a lead byte 0x81-0x9F or 0xE0-0xFC and the byte
// after it), so a trail byte never matches a single-byte character such as
// "\".
#pragma once

#include <cstddef>
#include <string_view>

namespace Common {

inline bool IsCp932LeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline bool IsCp932TrailByte(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

// Byte length of the character that starts at 'pos' (1 or 2; 1 at the end).
// A lead byte pairs only with a byte that can be a trail byte: before CR,
// LF or NUL it stands alone, so a line end is never swallowed by 8-bit text
// that is not Shift_JIS.
inline size_t Cp932CharLength(std::string_view text, size_t pos) {
  return (IsCp932LeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
          IsCp932TrailByte(static_cast<unsigned char>(text[pos + 1])))
             ? 2
             : 1;
}

// First occurrence of 'needle' starting at a character boundary at or after
// 'from' ('from' must itself be a boundary). npos when there is none.
size_t Cp932Find(std::string_view text, std::string_view needle, size_t from = 0);
size_t Cp932FindByte(std::string_view text, char byte, size_t from = 0);
// Position just after the last single-byte character of 'set', or 0 when
// none occurs: text.substr(result) is what follows the last separator.
size_t Cp932AfterLastOf(std::string_view text, std::string_view set);
// The longest prefix of at most 'maxBytes' bytes that does not end inside a
// double-byte character.
size_t Cp932PrefixLength(std::string_view text, size_t maxBytes);

}  // namespace Common
