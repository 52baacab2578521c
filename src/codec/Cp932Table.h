// The code page 932 double-byte table as WHATWG readers know it (index
// jis0208, pointer = (lead row) * 188 + trail offset), generated from Node's
// TextDecoder by make_cp932_table.js.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Codec {

// Pointers for the leads 0x81..0x9F and 0xE0..0xFC.
constexpr size_t kCp932PointerCount = 60 * 188;
// Pointers below this are the 94 x 94 JIS X 0208 square (row = p / 94).
constexpr size_t kJisSquarePointers = 94 * 94;

// The code point of every pointer; 0 where no character is assigned.
extern const uint16_t kCp932PointerCodePoints[kCp932PointerCount];
// The pointer of the full-width form of each half-width katakana 0xA1..0xDF.
extern const uint16_t kHalfWidthKatakanaPointers[63];

}  // namespace Codec
