// ConvertCharsetToCp932: Japanese charsets by the codec, the rest by way of UTF-8 and one direct table.
#include "platform/CharsetConversion.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "codec/ByteForms.h"
#include "codec/Cp932Table.h"
#include "codec/Iso2022Jp.h"
#include "codec/Utf8.h"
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
    const size_t len = Codec::ReadUtf8(p, n, i, cp);
    const bool bValid = len != 0;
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

namespace {

void AppendCodePointAsUtf8(std::string& out, uint32_t cp) { Codec::AppendUtf8(out, cp); }

// UTF-16 in the given byte order as UTF-8; a lone surrogate or an odd last
// byte is U+FFFD, as the standard's decoder has it.
std::string Utf16AsUtf8(std::string_view bytes, bool bBigEndian) {
  std::string utf8;
  const auto unitAt = [&](size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(bBigEndian ? (a << 8) | b : (b << 8) | a);
  };
  size_t i = 0;
  while (i + 1 < bytes.size()) {
    const uint32_t unit = unitAt(i);
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
      const uint32_t low = unitAt(i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 2;
        AppendCodePointAsUtf8(utf8, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
    }
    AppendCodePointAsUtf8(utf8, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  if (i < bytes.size()) AppendCodePointAsUtf8(utf8, 0xFFFD);
  return utf8;
}

// Bytes that name no usable charset: valid UTF-8 with 8-bit bytes (and no
// ISO-2022-JP escape) is UTF-8, as it most likely is today; anything else is
// read as ISO-2022-JP, which passes ASCII and raw Shift_JIS through.
void AppendUnlabelled(Cp932Conversion& out, std::string_view bytes) {
  if (bytes.find('\x1b') == std::string_view::npos && Codec::HasEightBitBytes(bytes) && Codec::IsValidUtf8(bytes)) {
    AppendUtf8AsCp932Counting(out, bytes);
    return;
  }
  Codec::Iso2022JpReading reading;
  reading.bDamageEndsText = false;
  Codec::AppendIso2022JpAsSjis(out.strText, bytes, reading);
}

}  // namespace

Cp932Conversion ConvertCharsetToCp932(std::string_view bytes, std::string_view charset) {
  Cp932Conversion out;
  // No label, or US-ASCII, which 8-bit bytes show to be wrong.
  if (charset.empty() || IsLabel(charset, {"us-ascii", "ascii"})) {
    AppendUnlabelled(out, bytes);
    return out;
  }
  // Japanese labels the standard does not list, read as they always were.
  if (IsLabel(charset, {"iso-2022-jp-2", "iso-2022-jp-3", "iso-2022-jp-2004"})) {
    AppendUnlabelled(out, bytes);
    return out;
  }
  if (IsLabel(charset, {"cp932", "x-ms-cp932"})) {
    out.strText.assign(bytes);
    return out;
  }
  using Codec::TextEncoding;
  const TextEncoding encoding = Codec::EncodingForLabel(charset);
  std::string utf8;
  switch (encoding) {
    case TextEncoding::kIso2022Jp:
      // EUC-JP sent under an ISO-2022-JP label (8-bit, no escape at all).
      if (bytes.find('\x1b') == std::string_view::npos && Codec::HasEightBitBytes(bytes) &&
          Codec::IsValidEucJp(bytes) && AppendEncodingAsUtf8(utf8, bytes, TextEncoding::kEucJp)) {
        AppendUtf8AsCp932Counting(out, utf8);
      } else {
        Codec::Iso2022JpReading reading;
        reading.bDamageEndsText = false;
        Codec::AppendIso2022JpAsSjis(out.strText, bytes, reading);
      }
      return out;
    case TextEncoding::kShiftJis:
      out.strText.assign(bytes);
      return out;
    case TextEncoding::kUtf8:
      AppendUtf8AsCp932Counting(out, bytes);
      return out;
    case TextEncoding::kReplacement:
      // Never decoded: the whole text is one replacement character.
      if (!bytes.empty()) AppendUtf8AsCp932Counting(out, "\xEF\xBF\xBD");
      return out;
    case TextEncoding::kUtf16Be:
    case TextEncoding::kUtf16Le:
      AppendUtf8AsCp932Counting(out, Utf16AsUtf8(bytes, encoding == TextEncoding::kUtf16Be));
      return out;
    case TextEncoding::kXUserDefined:
      for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendCodePointAsUtf8(utf8, b < 0x80 ? b : 0xF780u + b - 0x80u);
      }
      AppendUtf8AsCp932Counting(out, utf8);
      return out;
    case TextEncoding::kUnknown:
      break;
    default:
      if (AppendEncodingAsUtf8(utf8, bytes, encoding)) {
        AppendUtf8AsCp932Counting(out, utf8);
        return out;
      }
      break;
  }
  // A label the standard does not list (or an encoding the system cannot
  // convert): the system's converter by that name, else the bytes as a
  // text without a charset.
  if (encoding == TextEncoding::kUnknown && AppendCharsetAsUtf8(utf8, bytes, charset)) {
    AppendUtf8AsCp932Counting(out, utf8);
    return out;
  }
  out.bKnownCharset = false;
  AppendUnlabelled(out, bytes);
  return out;
}

}  // namespace Platform
