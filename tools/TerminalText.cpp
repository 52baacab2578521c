/*
 * Copies text byte by byte and replaces control characters with visible escapes. EscapeForTerminal
 * handles the single-byte controls itself and asks SequenceAt about lead bytes from 0xC2 up.
 * Whatever neither step picks out is copied as it stands.
 */
#include "TerminalText.h"

#include <cstdio>

namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

// The code point of the two- or three-byte UTF-8 sequence at 'pos', or 0
// when none starts there (only the ranges escaped below are looked for).
unsigned SequenceAt(std::string_view s, size_t pos, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  if (byte(0) == 0xC2 && pos + 1 < s.size() && byte(1) >= 0x80 && byte(1) <= 0x9F) {
    length = 2;
    // After 0xC2 the second byte equals the code point: C2 85 is U+0085.
    return byte(1);
  }
  if (byte(0) == 0xE2 && pos + 2 < s.size() && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
    length = 3;
    // E2 80 AE gives 0x2000 | 0 | 0x2E, which is U+202E.
    return 0x2000u | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
  }
  return 0;
}

bool IsBidiControl(unsigned cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

}  // namespace

std::string EscapeForTerminal(std::string_view utf8, bool bKeepLineBreaks) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if ((c < 0x20 && c != '\t' && !(bKeepLineBreaks && c == '\n')) || c == 0x7F) {
      AppendEscape(out, "\\x%02x", c);
      ++pos;
      continue;
    }
    size_t length = 0;
    const unsigned cp = c >= 0xC2 ? SequenceAt(utf8, pos, length) : 0;
    if (cp != 0 && (cp < 0xA0 || IsBidiControl(cp))) {
      AppendEscape(out, "\\u%04x", cp);
      pos += length;
      continue;
    }
    // One byte is enough even for a longer character: its continuation bytes are below 0xC2 and
    // are copied in the next rounds.
    out += utf8[pos];
    ++pos;
  }
  return out;
}
