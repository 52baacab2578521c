// Code page 932 (Shift_JIS) to and from Unicode with the WHATWG mapping, and
// the JIS X 0208 code that a WHATWG ISO-2022-JP encoder writes for a code
// page 932 character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Codec {

constexpr uint16_t kNoPointer = 0xFFFF;

// The table pointer of a code page 932 pair; kNoPointer for a byte pair that
// is not a lead and trail.
inline uint16_t Cp932Pointer(unsigned char lead, unsigned char trail) {
  unsigned l;
  if (lead >= 0x81 && lead <= 0x9F) {
    l = lead - 0x81u;
  } else if (lead >= 0xE0 && lead <= 0xFC) {
    l = lead - 0xC1u;
  } else {
    return kNoPointer;
  }
  unsigned t;
  if (trail >= 0x40 && trail <= 0x7E) {
    t = trail - 0x40u;
  } else if (trail >= 0x80 && trail <= 0xFC) {
    t = trail - 0x41u;
  } else {
    return kNoPointer;
  }
  return static_cast<uint16_t>(l * 188 + t);
}

// The JIS X 0208 pointer (row * 94 + cell, from 0) that stands for the
// character at 'pointer': the first one in the table with the same code
// point, as the WHATWG encoder picks it (the IBM extensions 0xFA40..0xFC4B
// land in the NEC-selected rows 89..92 or in row 2). kNoPointer when the
// pointer holds no character or its character has no code in the square
// (the user-defined area).
uint16_t JisPointerFor(uint16_t pointer);
// The same for every pointer at once (kCp932PointerCount entries), for
// loops that convert whole texts.
const uint16_t* JisPointerTable();

// Appends the UTF-8 of code page 932 text. False, with 'out' as it was, for
// a lone or invalid lead byte, an unassigned pair or a byte that is no
// character (0xA0, 0xFD..0xFF).
bool AppendCp932AsUtf8(std::string& out, std::string_view sjis);

// Appends the UTF-8 of library text: code page 932 that may hold escapes of
// characters it lacks (common/Cp932Escapes.h: a Unicode host's names). False,
// with 'out' as it was, where AppendCp932AsUtf8 fails, and for an escaped
// surrogate, which UTF-8 cannot hold.
bool AppendLibraryTextAsUtf8(std::string& out, std::string_view text);

// Appends the code page 932 of UTF-8 text (the WHATWG Shift_JIS encoder:
// NEC-selected rows give way to the IBM extensions). False, with 'out' as it
// was, for invalid UTF-8 or a character code page 932 lacks.
bool AppendUtf8AsCp932(std::string& out, std::string_view utf8);

}  // namespace Codec
