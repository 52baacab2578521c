// MimeCharClass: the table of blanks and RFC 822 specials among the ASCII bytes, as header parsing sees them.
#include "mime/MimeCharClass.h"

namespace {

constexpr uint8_t ClassOf(int c) {
  uint8_t bits = 0;
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) bits |= kMimeWhitespace;
  switch (c) {
    case '"': case '(': case ')': case ',': case '.': case ':': case ';':
    case '<': case '=': case '>': case '@': case '[': case '\\': case ']':
      bits |= kMimeSpecial;
      break;
    default:
      break;
  }
  return bits;
}

struct CTable {
  uint8_t bits[128];
  constexpr CTable() : bits() {
    for (int c = 0; c < 128; ++c) bits[c] = ClassOf(c);
  }
};

constexpr CTable kTable;

}  // namespace

// Constant-initialised, so it is usable during any static initialisation.
constinit const uint8_t MimeCharClass[128] = {
#define R(i) kTable.bits[i], kTable.bits[i + 1], kTable.bits[i + 2], kTable.bits[i + 3], \
             kTable.bits[i + 4], kTable.bits[i + 5], kTable.bits[i + 6], kTable.bits[i + 7]
    R(0),  R(8),  R(16), R(24), R(32), R(40), R(48), R(56),
    R(64), R(72), R(80), R(88), R(96), R(104), R(112), R(120)
#undef R
};
