// Code page 932 <-> UTF-8 by the WHATWG pointer table; JisPointerFor: the JIS X 0208 code ISO-2022-JP writes.
#include "codec/Cp932Unicode.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "codec/Cp932Table.h"
#include "codec/Utf8.h"
#include "common/Cp932.h"
#include "common/Cp932Escapes.h"

namespace Codec {

namespace {

// Pointers of the NEC-selected IBM extensions (rows 89..92), which the
// Shift_JIS encoder skips in favour of the IBM extension codes.
constexpr uint16_t kNecSelectedFirst = 8272;
constexpr uint16_t kNecSelectedLast = 8835;

// Built on first use in two passes: the first maps each code point to its lowest pointer in the 94
// x 94 square, the second looks up every pointer's code point there, so duplicates outside the
// square land on their twin inside it.
const std::array<uint16_t, kCp932PointerCount>& JisPointers() {
  static const std::array<uint16_t, kCp932PointerCount> table = [] {
    std::array<uint16_t, kCp932PointerCount> t{};
    std::unordered_map<uint16_t, uint16_t> first;
    for (uint16_t p = 0; p < kJisSquarePointers; ++p) {
      // emplace leaves an existing key alone, so with p ascending the lowest pointer wins.
      if (kCp932PointerCodePoints[p] != 0) first.emplace(kCp932PointerCodePoints[p], p);
    }
    for (size_t p = 0; p < kCp932PointerCount; ++p) {
      const auto it = first.find(kCp932PointerCodePoints[p]);
      t[p] = (kCp932PointerCodePoints[p] == 0 || it == first.end()) ? kNoPointer : it->second;
    }
    return t;
  }();
  return table;
}

// The reverse table for AppendUtf8AsCp932. A character held both in the skipped range and above it
// gets the later pointer, because the earlier one never enters the map.
const std::unordered_map<uint32_t, uint16_t>& ShiftJisPointers() {
  static const std::unordered_map<uint32_t, uint16_t> table = [] {
    std::unordered_map<uint32_t, uint16_t> t;
    for (size_t p = 0; p < kCp932PointerCount; ++p) {
      if (p >= kNecSelectedFirst && p <= kNecSelectedLast) continue;
      if (kCp932PointerCodePoints[p] != 0) t.emplace(kCp932PointerCodePoints[p], static_cast<uint16_t>(p));
    }
    return t;
  }();
  return table;
}

}  // namespace

const uint16_t* JisPointerTable() { return JisPointers().data(); }

// The bound also catches kNoPointer (0xFFFF), so a result of Cp932Pointer can be passed in
// unchecked; JisPointerTable leaves that check to its caller.
uint16_t JisPointerFor(uint16_t pointer) {
  return pointer < kCp932PointerCount ? JisPointers()[pointer] : kNoPointer;
}

bool AppendCp932AsUtf8(std::string& out, std::string_view sjis) {
  const size_t start = out.size();
  const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
  for (size_t i = 0; i < sjis.size(); ++i) {
    const unsigned char c = p[i];
    if (c <= 0x80) {
      AppendUtf8(out, c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      // For example 0xB1 gives 0xFF61 + 0x10 = U+FF71.
      AppendUtf8(out, 0xFF61u + (c - 0xA1u));
    } else {
      // 0xA0 and 0xFD..0xFF also come here and fail, as Cp932Pointer takes none of them as a lead.
      const uint16_t pointer = i + 1 < sjis.size() ? Cp932Pointer(c, p[i + 1]) : kNoPointer;
      const uint16_t cp = pointer == kNoPointer ? 0 : kCp932PointerCodePoints[pointer];
      if (cp == 0) {
        out.resize(start);
        return false;
      }
      AppendUtf8(out, cp);
      // Steps over the trail byte; the loop's own ++i steps over the lead.
      ++i;
    }
  }
  return true;
}

bool AppendUtf8AsCp932(std::string& out, std::string_view utf8) {
  const size_t start = out.size();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  const auto fail = [&] {
    out.resize(start);
    return false;
  };
  for (size_t i = 0; i < n;) {
    uint32_t cp = 0;
    const size_t len = ReadUtf8(p, n, i, cp);
    if (len == 0) return fail();
    i += len;
    if (cp <= 0x80) {
      out += static_cast<char>(cp);
    } else if (cp == 0xA5) {
      // One-way: 0x5C reads back as a backslash, not as U+00A5.
      out += '\x5C';
    } else if (cp == 0x203E) {
      out += '\x7E';
    } else if (cp >= 0xFF61 && cp <= 0xFF9F) {
      out += static_cast<char>(cp - 0xFF61 + 0xA1);
    } else if (cp == 0x2212) {
      out += "\x81\x7C";
    } else {
      const auto it = ShiftJisPointers().find(cp);
      if (it == ShiftJisPointers().end()) return fail();
      const unsigned l = it->second / 188u;
      const unsigned t = it->second % 188u;
      // Undoes Cp932Pointer, jumping the lead gap 0xA0..0xDF and the trail 0x7F: pointer 5891 is l
      // = 31, t = 63, written 0xE0 0x80.
      out += static_cast<char>(l < 0x1F ? l + 0x81 : l + 0xC1);
      out += static_cast<char>(t < 0x3F ? t + 0x40 : t + 0x41);
    }
  }
  return true;
}

bool AppendLibraryTextAsUtf8(std::string& out, std::string_view text) {
  const size_t start = out.size();
  size_t run = 0;  // start of the code page 932 text not converted yet
  uint32_t cp = 0;
  // Runs once more at pos == size, so the text after the last escape is converted by the same
  // code.
  for (size_t pos = 0; pos <= text.size();) {
    const bool bEnd = pos == text.size();
    if (!bEnd && !Common::ReadCp932Escape(text, pos, cp)) {
      // Moves by whole characters, so that an escape is looked for only where a character starts.
      pos += Common::Cp932CharLength(text, pos);
      continue;
    }
    if (!AppendCp932AsUtf8(out, text.substr(run, pos - run)) || (!bEnd && cp >= 0xD800 && cp <= 0xDFFF)) {
      // AppendCp932AsUtf8 undoes only its own run; this also removes the earlier runs and escapes.
      out.resize(start);
      return false;
    }
    if (bEnd) break;
    AppendUtf8(out, cp);
    pos += Common::kCp932EscapeBytes;
    run = pos;
  }
  return true;
}

}  // namespace Codec
