// Character classes of the ASCII bytes as MIME header text sees them. Bytes
// 0x80 and above belong to no class.
#pragma once

#include <cstdint>

enum MimeCharClassBits : uint8_t {
  kMimeWhitespace = 0x01,  // TAB, LF, VT, FF, CR, space
  kMimeSpecial = 0x02,     // " ( ) , . : ; < = > @ [ \ ]
};

extern const uint8_t MimeCharClass[128];

inline bool MimeHasClass(unsigned char c, uint8_t bits) {
  return c < 0x80 && (MimeCharClass[c] & bits) != 0;
}
inline bool MimeIsWhitespace(unsigned char c) { return MimeHasClass(c, kMimeWhitespace); }
inline bool MimeIsSpecial(unsigned char c) { return MimeHasClass(c, kMimeSpecial); }
