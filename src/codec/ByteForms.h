// What a run of bytes can be read as when nothing names its charset: 8-bit
// or not, valid UTF-8, valid EUC-JP, valid code page 932.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Codec {

// Whether any byte is 0x80 or above.
bool HasEightBitBytes(std::string_view bytes);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Whether the bytes are well-formed EUC-JP: ASCII, JIS X 0208 pairs
// (0xA1..0xFE twice), half-width katakana (0x8E 0xA1..0xDF) and JIS X 0212
// triples (0x8F then two of 0xA1..0xFE).
bool IsValidEucJp(std::string_view bytes);

// Appends the bytes as code page 932, each character the table assigns
// kept and what stands for none written as the geta mark "〓" (0x81 0xAC):
// a character of the user-defined area 0xF040..0xF9FC or a pair the table
// leaves empty (one mark for both bytes, but an ASCII trail byte is read
// again), a lone lead byte, a byte no character begins with. Returns how
// many marks were written.
size_t AppendAssignedCp932(std::string& out, std::string_view bytes);

}  // namespace Codec
