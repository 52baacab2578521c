// ISO-2022-JP read into Shift_JIS by the JIS arithmetic, eight bytes a step between escapes; and written back.
#include "codec/Iso2022Jp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codec/Cp932Table.h"
#include "codec/Cp932Unicode.h"

namespace Codec {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;

bool IsJisByte(unsigned char c) { return c >= 0x21 && c <= 0x7E; }

// JIS X 0208 row/cell bytes (both 0x21..0x7E) to the code page 932 pair.
uint16_t JisToSjis(unsigned char j1, unsigned char j2) {
  // Without branches on the bytes (text switches between rows at random):
  // an odd row's trail is j2 + 0x1F below 0x60 and j2 + 0x20 from there,
  // an even row's j2 + 0x7E.
  unsigned lead = ((j1 - 0x21u) >> 1) + 0x81u;
  lead += lead > 0x9F ? 0x40u : 0u;
  const unsigned odd = j1 & 1u;
  const unsigned trail = j2 + 0x7Eu - odd * (0x5Fu - (j2 > 0x5F ? 1u : 0u));
  return static_cast<uint16_t>((lead << 8) | trail);
}

// True when one of the eight bytes of 'x' is ESC, SO or SI: a zero byte of
// x ^ ESC, or of x ^ SO with its lowest bit cleared (SO and SI differ in it
// alone). Exact (a zero byte is found only where there is one), so line ends
// and other controls keep the copy going.
bool HasModeSwitch(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = kOnes * 0x80;
  const uint64_t esc = x ^ (kOnes * kEsc);
  const uint64_t shift = (x ^ (kOnes * kShiftOut)) & (kOnes * 0xFE);
  return (((esc - kOnes) & ~esc) | ((shift - kOnes) & ~shift)) & kHigh;
}

}  // namespace

DecodeEnd AppendIso2022JpAsSjis(std::string& result, std::string_view src, const Iso2022JpReading& reading) {
  const size_t start = result.size();
  result.resize(start + src.size());
  size_t written = 0;
  const DecodeEnd end = WriteIso2022JpAsSjis(result.data() + start, src, written, reading);
  result.resize(start + written);
  return end;
}

DecodeEnd WriteIso2022JpAsSjis(char* out, std::string_view src, size_t& written, const Iso2022JpReading& reading) {
  const auto* p = reinterpret_cast<const unsigned char*>(src.data());
  const size_t n = src.size();
  auto* o = reinterpret_cast<unsigned char*>(out);
  size_t w = 0;
  DecodeEnd end = DecodeEnd::kComplete;

  enum class Mode { kSingle, kKatakana, kDouble, kPassOn };
  Mode mode = Mode::kSingle;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == kEsc && i + 2 < n) {
      const unsigned char c1 = p[i + 1];
      const unsigned char c2 = p[i + 2];
      if (c1 == '$' && (c2 == 'B' || c2 == '@')) {
        mode = Mode::kDouble;
        i += 3;
        continue;
      }
      if (c1 == '(' && (c2 == 'B' || c2 == 'J' || c2 == 'I')) {
        mode = c2 == 'I' ? Mode::kKatakana : Mode::kSingle;
        i += 3;
        continue;
      }
      // JIS X 0208 by its long designation, and JIS X 0213 plane 1 (both
      // editions), whose codes are those of JIS X 0208 where both sets
      // have the character.
      if (c1 == '$' && c2 == '(' && i + 3 < n &&
          (p[i + 3] == 'B' || p[i + 3] == '@' || p[i + 3] == 'O' || p[i + 3] == 'Q')) {
        mode = Mode::kDouble;
        i += 4;
        continue;
      }
      // Any other designation: the sequence and the text after it pass on
      // as bytes until a known set returns.
      size_t k = i + 1;
      while (k < n && p[k] >= 0x20 && p[k] <= 0x2F) ++k;
      if (k > i + 1 && k < n && p[k] >= 0x30 && p[k] <= 0x7E) {
        for (size_t m = i; m <= k; ++m) o[w++] = p[m];
        mode = Mode::kPassOn;
        i = k + 1;
        continue;
      }
    }
    if (c == kShiftIn || c == kShiftOut) {
      mode = (c == kShiftOut && reading.bShiftOutIsKatakana) ? Mode::kKatakana : Mode::kSingle;
      ++i;
      continue;
    }
    if (mode == Mode::kSingle || mode == Mode::kPassOn) {
      // The byte and the run after it up to the next byte that may switch
      // the mode go as they are, in one tight loop.
      size_t k = i + 1;
      for (;;) {
        // Eight bytes at a time while none of them is ESC, SI or SO, then
        // the next eight one by one.
        while (k + 8 <= n) {
          uint64_t x;
          std::memcpy(&x, p + k, 8);
          if (HasModeSwitch(x)) break;
          k += 8;
        }
        const size_t stop = std::min(n, k + 8);
        while (k < stop && p[k] != kEsc && p[k] != kShiftIn && p[k] != kShiftOut) ++k;
        if (k < stop || k == n) break;
      }
      std::memmove(o + w, p + i, k - i);
      w += k - i;
      i = k;
    } else if (mode == Mode::kKatakana) {
      // JIS X 0201 katakana in 7 bits: 0x21..0x5F are the half-width
      // katakana 0xA1..0xDF of code page 932.
      o[w++] = (c >= 0x21 && c <= 0x5F) ? static_cast<unsigned char>(c + 0x80) : c;
      ++i;
    } else if (i + 1 < n && IsJisByte(c) && IsJisByte(p[i + 1])) {
      // The pair and the pairs after it, while they are pairs.
      do {
        const uint16_t code = JisToSjis(p[i], p[i + 1]);
        o[w++] = static_cast<unsigned char>(code >> 8);
        o[w++] = static_cast<unsigned char>(code & 0xFF);
        i += 2;
      } while (i + 1 < n && IsJisByte(p[i]) && IsJisByte(p[i + 1]));
    } else {
      end = WorseEnd(end, i + 1 >= n && IsJisByte(c) ? DecodeEnd::kTruncated : DecodeEnd::kMalformed);
      if (reading.bDamageEndsText) break;
      // Line breaks and other controls inside a double-byte run (a sender
      // that forgot to switch back) pass as they are.
      o[w++] = c;
      ++i;
    }
  }
  written = w;
  return end;
}

bool AppendSjisAsIso2022Jp(std::string& out, std::string_view src) {
  const auto* p = reinterpret_cast<const unsigned char*>(src.data());
  const size_t n = src.size();
  const uint16_t* jisPointers = JisPointerTable();

  // Worst case: a half-width katakana between two ASCII bytes costs
  // ESC $ B, its pair and ESC ( B (8 bytes for one). The room grows by
  // blocks, so that a mostly kanji text does not zero eight times its size.
  constexpr size_t kBlock = 16384;
  const size_t start = out.size();
  unsigned char* o = nullptr;
  size_t w = 0;
  size_t blockEnd = 0;
  const auto refuse = [&] {
    out.resize(start);
    return false;
  };

  bool bDouble = false;
  size_t i = 0;
  while (i < n) {
    if (i >= blockEnd) {
      blockEnd = std::min(n, i + kBlock);
      out.resize(start + w + 8 * (blockEnd - i) + 3);
      o = reinterpret_cast<unsigned char*>(out.data() + start);
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      // Mode switches in the text itself would change how readers take
      // everything after them.
      if (c == kEsc || c == kShiftOut || c == kShiftIn) return refuse();
      if (bDouble) {
        o[w++] = kEsc;
        o[w++] = '(';
        o[w++] = 'B';
        bDouble = false;
      }
      o[w++] = c;
      ++i;
      continue;
    }
    uint16_t jis;
    if (c >= 0xA1 && c <= 0xDF) {
      // Half-width katakana have no place in ISO-2022-JP: readers get the
      // full-width form.
      jis = kHalfWidthKatakanaPointers[c - 0xA1];
      ++i;
    } else {
      // A lone lead byte, a bad trail, a byte that is no character (0x80,
      // 0xA0, 0xFD..0xFF), an unassigned pair or the user-defined area.
      if (i + 1 >= n) return refuse();
      const uint16_t pointer = Cp932Pointer(c, p[i + 1]);
      jis = pointer == kNoPointer ? kNoPointer : jisPointers[pointer];
      if (jis == kNoPointer) return refuse();
      i += 2;
    }
    if (!bDouble) {
      o[w++] = kEsc;
      o[w++] = '$';
      o[w++] = 'B';
      bDouble = true;
    }
    o[w++] = static_cast<unsigned char>(jis / 94 + 0x21);
    o[w++] = static_cast<unsigned char>(jis % 94 + 0x21);
  }
  // ISO-2022-JP text ends in ASCII: a text left in double-byte mode would
  // put whatever follows it (the mail's last line end, the end of an
  // encoded word) into double-byte mode, and readers would lose it.
  if (bDouble) {
    o[w++] = kEsc;
    o[w++] = '(';
    o[w++] = 'B';
  }
  out.resize(start + w);
  return true;
}

}  // namespace Codec
