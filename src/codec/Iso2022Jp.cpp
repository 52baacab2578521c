#include "codec/Iso2022Jp.h"

#include <cstdint>

namespace Codec {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;

bool IsJisByte(unsigned char c) { return c >= 0x21 && c <= 0x7E; }
bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF); }
bool IsSjisTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// JIS X 0208 row/cell bytes (both 0x21..0x7E) to the code page 932 pair.
uint16_t JisToSjis(unsigned char j1, unsigned char j2) {
  unsigned lead = ((j1 - 0x21u) >> 1) + 0x81u;
  if (lead > 0x9F) lead += 0x40;
  unsigned trail;
  if (j1 & 1)
    trail = j2 <= 0x5F ? j2 + 0x1Fu : j2 + 0x20u;
  else
    trail = j2 + 0x7Eu;
  return static_cast<uint16_t>((lead << 8) | trail);
}

// A code page 932 pair (lead and trail already checked) to JIS X 0208 bytes;
// 0 when the result leaves the 94 x 94 square.
uint16_t SjisToJis(unsigned char s1, unsigned char s2) {
  const unsigned a = s1 < 0xA0 ? s1 - 0x81u : s1 - 0xC1u;
  unsigned j1;
  unsigned j2;
  if (s2 < 0x9F) {
    j1 = 2 * a + 0x21;
    j2 = s2 - 0x1Fu;
    if (s2 > 0x7F) --j2;
  } else {
    j1 = 2 * a + 0x22;
    j2 = s2 - 0x7Eu;
  }
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
  return static_cast<uint16_t>((j1 << 8) | j2);
}

}  // namespace

DecodeEnd AppendIso2022JpAsSjis(std::string& result, std::string_view src, const Iso2022JpReading& reading) {
  const auto* p = reinterpret_cast<const unsigned char*>(src.data());
  const size_t n = src.size();
  // The output is never longer than the source.
  const size_t start = result.size();
  result.resize(start + n);
  auto* o = reinterpret_cast<unsigned char*>(result.data() + start);
  size_t w = 0;
  DecodeEnd end = DecodeEnd::kComplete;

  enum class Mode { kSingle, kKatakana, kDouble };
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
    }
    if (c == kShiftIn || c == kShiftOut) {
      mode = (c == kShiftOut && reading.bShiftOutIsKatakana) ? Mode::kKatakana : Mode::kSingle;
      ++i;
      continue;
    }
    if (mode == Mode::kSingle) {
      o[w++] = c;
      ++i;
    } else if (mode == Mode::kKatakana) {
      // JIS X 0201 katakana in 7 bits: 0x21..0x5F are the half-width
      // katakana 0xA1..0xDF of code page 932.
      o[w++] = (c >= 0x21 && c <= 0x5F) ? static_cast<unsigned char>(c + 0x80) : c;
      ++i;
    } else if (i + 1 < n && IsJisByte(c) && IsJisByte(p[i + 1])) {
      const uint16_t code = JisToSjis(c, p[i + 1]);
      o[w++] = static_cast<unsigned char>(code >> 8);
      o[w++] = static_cast<unsigned char>(code & 0xFF);
      i += 2;
    } else {
      end = WorseEnd(end, i + 1 >= n && IsJisByte(c) ? DecodeEnd::kTruncated : DecodeEnd::kMalformed);
      if (reading.bDamageEndsText) break;
      // Line breaks and other controls inside a double-byte run (a sender
      // that forgot to switch back) pass as they are.
      o[w++] = c;
      ++i;
    }
  }
  result.resize(start + w);
  return end;
}

bool AppendSjisAsIso2022Jp(std::string& out, std::string_view src) {
  const auto* p = reinterpret_cast<const unsigned char*>(src.data());
  const size_t n = src.size();

  // Worst case: every single byte preceded by ESC ( J (4 bytes per byte);
  // a pair costs at most ESC $ B and its two bytes (2.5 bytes per byte);
  // the closing ESC ( J needs 3 more.
  const size_t start = out.size();
  out.resize(start + 4 * n + 3);
  auto* o = reinterpret_cast<unsigned char*>(out.data() + start);
  size_t w = 0;

  bool bDouble = false;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (IsSjisLead(c)) {
      if (i + 1 >= n || !IsSjisTrail(p[i + 1])) {
        out.resize(start);
        return false;
      }
      const uint16_t code = SjisToJis(c, p[i + 1]);
      if (!bDouble) {
        o[w++] = kEsc;
        o[w++] = '$';
        o[w++] = 'B';
        bDouble = true;
      }
      if (code == 0) {
        // An untranslatable pair ends the text there, but a malformed
        // character further on still fails the whole conversion.
        for (size_t k = i + 2; k < n; ++k) {
          if (!IsSjisLead(p[k])) continue;
          if (k + 1 >= n || !IsSjisTrail(p[k + 1])) {
            out.resize(start);
            return false;
          }
          ++k;
        }
        break;
      }
      o[w++] = static_cast<unsigned char>(code >> 8);
      o[w++] = static_cast<unsigned char>(code & 0xFF);
      i += 2;
    } else {
      if (bDouble) {
        o[w++] = kEsc;
        o[w++] = '(';
        o[w++] = 'J';
        bDouble = false;
      }
      o[w++] = c;
      ++i;
    }
  }
  // ISO-2022-JP text ends in single-byte mode: a text left in double-byte
  // mode would put whatever follows it (the mail's last line end, the end of
  // an encoded word) into double-byte mode, and readers would lose it.
  if (bDouble) {
    o[w++] = kEsc;
    o[w++] = '(';
    o[w++] = 'J';
  }
  out.resize(start + w);
  return true;
}

}  // namespace Codec
