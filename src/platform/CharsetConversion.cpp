// ConvertCharsetToCp932: Japanese charsets by the codec, the rest by way of UTF-8 and one direct table.
#include "platform/CharsetConversion.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "codec/Cp932Table.h"
#include "codec/Iso2022Jp.h"
#include "common/AsciiText.h"
#include "common/Cp932Escapes.h"

namespace Platform {

namespace {

// U+3013 GETA MARK in code page 932.
constexpr std::string_view kGetaMark = "\x81\xAC";

bool IsLabel(std::string_view charset, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (Common::EqualsIgnoringAsciiCase(charset, name)) return true;
  }
  return false;
}

// The code page 932 code of every BMP code point (lead byte << 8 | trail,
// or a single byte), 0 for none: the WHATWG Shift_JIS encoder (the first
// pointer of a code point, the NEC-selected rows giving way to the IBM
// extensions), plus the Unix and Mac readings of the same JIS characters
// (the wave dash, the double vertical line, the em dash, the cent, pound
// and not signs), which take the codes of their Windows twins. A direct
// table, since mail text runs to megabytes.
const std::array<uint16_t, 0x10000>& EncoderTable() {
  static const std::array<uint16_t, 0x10000> table = [] {
    constexpr size_t kNecSelectedFirst = 8272;
    constexpr size_t kNecSelectedLast = 8835;
    std::array<uint16_t, 0x10000> t{};
    for (size_t p = 0; p < Codec::kCp932PointerCount; ++p) {
      if (p >= kNecSelectedFirst && p <= kNecSelectedLast) continue;
      const uint16_t cp = Codec::kCp932PointerCodePoints[p];
      if (cp == 0 || t[cp] != 0) continue;
      const unsigned l = static_cast<unsigned>(p / 188);
      const unsigned r = static_cast<unsigned>(p % 188);
      t[cp] = static_cast<uint16_t>(((l < 0x1F ? l + 0x81 : l + 0xC1) << 8) | (r < 0x3F ? r + 0x40 : r + 0x41));
    }
    for (uint32_t cp = 0; cp <= 0x80; ++cp) t[cp] = static_cast<uint16_t>(cp);
    t[0xA5] = 0x5C;
    t[0x203E] = 0x7E;
    for (uint32_t cp = 0xFF61; cp <= 0xFF9F; ++cp) t[cp] = static_cast<uint16_t>(cp - 0xFF61 + 0xA1);
    t[0x2212] = 0x817C;
    const std::pair<uint16_t, uint16_t> kTwins[] = {{0x301C, 0x8160}, {0x2016, 0x8161}, {0x2014, 0x815C},
                                                    {0xA2, 0x8191},   {0xA3, 0x8192},   {0xAC, 0x81CA}};
    for (const auto& [cp, code] : kTwins) {
      if (t[cp] == 0) t[cp] = code;
    }
    return t;
  }();
  return table;
}

thread_local bool t_bKeepUnmappable = false;

}  // namespace

CKeepUnmappable::CKeepUnmappable() : m_bWasActive(t_bKeepUnmappable) { t_bKeepUnmappable = true; }
CKeepUnmappable::~CKeepUnmappable() { t_bKeepUnmappable = m_bWasActive; }
bool CKeepUnmappable::Active() { return t_bKeepUnmappable; }

void AppendUtf8AsCp932Counting(Cp932Conversion& out, std::string_view utf8) {
  const std::array<uint16_t, 0x10000>& table = EncoderTable();
  std::string& text = out.strText;
  const size_t start = text.size();
  // At most two bytes for each byte read (a geta mark for an invalid one),
  // or an escape of six for a character of two bytes or more.
  const bool bKeep = t_bKeepUnmappable;
  text.resize(start + utf8.size() * (bKeep ? 3 : 2));
  char* dst = text.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      *dst++ = static_cast<char>(c);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t len = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      cp = c & 0x1Fu;
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      cp = c & 0x0Fu;
      len = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      cp = c & 0x07u;
      len = 4;
    }
    bool bValid = len != 0 && i + len <= n;
    for (size_t k = 1; bValid && k < len; ++k) {
      bValid = (p[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i + k] & 0x3Fu);
    }
    // Overlong forms and surrogates are no characters.
    if (bValid && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      bValid = false;
    }
    const uint16_t code = bValid && cp < 0x10000 ? table[cp] : 0;
    if (code == 0 && bValid && bKeep) {
      std::string escape;
      Common::AppendCp932Escape(escape, cp);
      for (const char e : escape) *dst++ = e;
    } else if (code == 0) {
      *dst++ = kGetaMark[0];
      *dst++ = kGetaMark[1];
      ++out.nUnmappable;
    } else if (code < 0x100) {
      *dst++ = static_cast<char>(code);
    } else {
      *dst++ = static_cast<char>(code >> 8);
      *dst++ = static_cast<char>(code & 0xFF);
    }
    i += bValid ? len : 1;
  }
  text.resize(static_cast<size_t>(dst - text.data()));
}

Cp932Conversion ConvertCharsetToCp932(std::string_view bytes, std::string_view charset) {
  Cp932Conversion out;
  Codec::Iso2022JpReading reading;
  reading.bDamageEndsText = false;
  if (charset.empty() || IsLabel(charset, {"us-ascii", "ascii", "iso-2022-jp", "iso-2022-jp-2", "iso-2022-jp-3",
                                           "iso-2022-jp-2004", "csISO2022JP"})) {
    Codec::AppendIso2022JpAsSjis(out.strText, bytes, reading);
  } else if (IsLabel(charset, {"shift_jis", "shift-jis", "sjis", "x-sjis", "cp932", "windows-31j", "ms_kanji",
                               "csShiftJIS", "csWindows31J", "x-ms-cp932"})) {
    out.strText.assign(bytes);
  } else if (IsLabel(charset, {"utf-8", "utf8"})) {
    AppendUtf8AsCp932Counting(out, bytes);
  } else {
    std::string utf8;
    if (AppendCharsetAsUtf8(utf8, bytes, charset)) {
      AppendUtf8AsCp932Counting(out, utf8);
    } else {
      out.bKnownCharset = false;
      Codec::AppendIso2022JpAsSjis(out.strText, bytes, reading);
    }
  }
  return out;
}

}  // namespace Platform
