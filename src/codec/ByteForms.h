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
// kept and every byte that starts none (a lone lead byte, a byte no
// character begins with, a pair the table leaves empty, a character of the
// user-defined area 0xF040..0xF9FC) written as the geta mark "〓"
// (0x81 0xAC). Returns how many were replaced.
size_t AppendAssignedCp932(std::string& out, std::string_view bytes);

}  // namespace Codec
