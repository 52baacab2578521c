// The escapes that carry characters code page 932 lacks through its texts, and their geta-mark form.
#include "common/Cp932Escapes.h"

#include <cstring>

#include "common/Cp932.h"

namespace Common {

namespace {

constexpr unsigned char kFirstLead = 0x85;
constexpr unsigned char kNextLead = 0x86;
// Trail bytes 0x80-0xFC: 125 digits, three of them cover every code point.
constexpr unsigned kTrailBase = 0x80;
constexpr unsigned kDigits = 125;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr std::string_view kGetaMark = "\x81\xAC";

bool IsDigit(unsigned char c) { return c >= kTrailBase && c < kTrailBase + kDigits; }

}  // namespace

void WriteCp932Escape(char* out, uint32_t codePoint) {
  if (codePoint > kMaxCodePoint) codePoint = 0xFFFD;
  const unsigned digits[3] = {codePoint / (kDigits * kDigits), codePoint / kDigits % kDigits, codePoint % kDigits};
  for (int i = 0; i < 3; ++i) {
    *out++ = static_cast<char>(i == 0 ? kFirstLead : kNextLead);
    *out++ = static_cast<char>(kTrailBase + digits[i]);
  }
}

void AppendCp932Escape(std::string& out, uint32_t codePoint) {
  char escape[kCp932EscapeBytes];
  WriteCp932Escape(escape, codePoint);
  out.append(escape, sizeof escape);
}

bool ReadCp932Escape(std::string_view text, size_t pos, uint32_t& codePoint) {
  if (pos > text.size() || text.size() - pos < kCp932EscapeBytes) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data() + pos);
  if (p[0] != kFirstLead || p[2] != kNextLead || p[4] != kNextLead) return false;
  if (!IsDigit(p[1]) || !IsDigit(p[3]) || !IsDigit(p[5])) return false;
  const uint32_t value = ((p[1] - kTrailBase) * kDigits + (p[3] - kTrailBase)) * kDigits + (p[5] - kTrailBase);
  if (value > kMaxCodePoint) return false;
  codePoint = value;
  return true;
}

bool HasCp932Escapes(std::string_view text) {
  if (std::memchr(text.data(), kFirstLead, text.size()) == nullptr) return false;
  uint32_t codePoint = 0;
  for (size_t pos = 0; pos < text.size(); pos += Cp932CharLength(text, pos)) {
    if (ReadCp932Escape(text, pos, codePoint)) return true;
  }
  return false;
}

std::string Cp932EscapesAsGetaMarks(std::string_view text) {
  if (!HasCp932Escapes(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  uint32_t codePoint = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (ReadCp932Escape(text, pos, codePoint)) {
      out += kGetaMark;
      pos += kCp932EscapeBytes;
      continue;
    }
    const size_t length = Cp932CharLength(text, pos);
    out.append(text.substr(pos, length));
    pos += length;
  }
  return out;
}

}  // namespace Common
