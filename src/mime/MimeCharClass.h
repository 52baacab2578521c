// Character classes of the ASCII bytes as MIME text sees them. Bytes 0x80
// and above belong to no class.
#pragma once

#include <cstdint>
#include <string_view>

enum MimeCharClassBits : uint8_t {
  kMimeWhitespace = 0x01,    // TAB, LF, VT, FF, CR, space
  kMimeAlphanumeric = 0x02,  // 0-9, A-Z, a-z
  kMimeSpecial = 0x04,       // " ( ) , . : ; < = > @ [ \ ]
  kMimeHexDigit = 0x08,      // 0-9, A-F (upper case only)
};

extern const uint8_t MimeCharClass[128];

inline bool MimeHasClass(unsigned char c, uint8_t bits) {
  return c < 0x80 && (MimeCharClass[c] & bits) != 0;
}
inline bool MimeIsWhitespace(unsigned char c) { return MimeHasClass(c, kMimeWhitespace); }
inline bool MimeIsAlphanumeric(unsigned char c) { return MimeHasClass(c, kMimeAlphanumeric); }
inline bool MimeIsSpecial(unsigned char c) { return MimeHasClass(c, kMimeSpecial); }
inline bool MimeIsHexDigit(unsigned char c) { return MimeHasClass(c, kMimeHexDigit); }

// ASCII-only case folding of one byte. Whole names are compared with
// Common::EqualsIgnoringAsciiCase.
inline unsigned char MimeToLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
