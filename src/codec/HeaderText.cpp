// Header values and parameters as Shift_JIS: decoded words and RFC 2231 values converted from their charset.
#include "codec/HeaderText.h"

#include "codec/Cp932Unicode.h"
#include "codec/EncodedWords.h"
#include "codec/Iso2022Jp.h"
#include "common/AsciiText.h"

namespace Codec {

namespace {

bool IsLabel(std::string_view charset, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (Common::EqualsIgnoringAsciiCase(charset, name)) return true;
  }
  return false;
}

// UTF-8 as Shift_JIS character by character, so that one character code
// page 932 lacks costs only itself.
void AppendUtf8AsSjisReplacing(std::string& out, std::string_view utf8, char replacement) {
  // The walk below starts again at the first byte, so it counts on a refused call having added
  // nothing to 'out'.
  if (AppendUtf8AsCp932(out, utf8)) return;
  size_t i = 0;
  while (i < utf8.size()) {
    // The lead byte gives the length: 0xE3 & 0xF0 is 0xE0, so three bytes are taken. A stray
    // continuation byte fits no pattern and goes alone, which lets the walk find the next
    // character.
    size_t len = 1;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xE0) == 0xC0) len = 2;
    else if ((c & 0xF0) == 0xE0) len = 3;
    else if ((c & 0xF8) == 0xF0) len = 4;
    if (i + len > utf8.size()) len = utf8.size() - i;
    if (!AppendUtf8AsCp932(out, utf8.substr(i, len))) out += replacement;
    i += len;
  }
}

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void AppendCharsetAsSjis(std::string& out, std::string_view bytes, std::string_view charset, char replacement) {
  if (IsLabel(charset, {"iso-2022-jp", "iso-2022-jp-2", "iso-2022-jp-3", "iso-2022-jp-2004", "csISO2022JP"})) {
    Iso2022JpReading reading;
    reading.bDamageEndsText = false;
    AppendIso2022JpAsSjis(out, bytes, reading);
  } else if (IsLabel(charset, {"utf-8", "utf8"})) {
    AppendUtf8AsSjisReplacing(out, bytes, replacement);
  } else {
    // Shift_JIS, code page 932, US-ASCII, and labels not known here.
    out.append(bytes);
  }
}

std::string HeaderValueAsSjis(std::string_view value, char replacement) {
  std::string unfolded;
  unfolded.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    // Only the line break goes; the blank that starts a continuation line stays and keeps the
    // words apart.
    if (value[i] == '\r' || value[i] == '\n') continue;
    unfolded += value[i];
  }
  EncodedWordRules rules;
  rules.bStrict = false;
  std::string out;
  for (const HeaderPiece& piece : DecodeEncodedWords(unfolded, rules)) {
    if (piece.bEncoded) {
      AppendCharsetAsSjis(out, piece.strBytes, piece.strCharset, replacement);
    } else if (piece.strBytes.find('\x1b') != std::string::npos) {
      // An ESC in plain text marks ISO-2022-JP sent without encoded words.
      AppendCharsetAsSjis(out, piece.strBytes, "iso-2022-jp", replacement);
    } else {
      out += piece.strBytes;
    }
  }
  return out;
}

std::string UnfoldHeaderValue(std::string_view value) {
  std::string unfolded;
  unfolded.reserve(value.size());
  for (const char c : value) {
    if (c != '\r' && c != '\n') unfolded += c;
  }
  return unfolded;
}

std::vector<MimeParam> SplitParameters(std::string_view value) {
  std::vector<MimeParam> params;
  size_t pos = 0;
  // Skip the type: up to the first ";" outside quotes.
  bool bQuoted = false;
  for (; pos < value.size(); ++pos) {
    if (value[pos] == '"') bQuoted = !bQuoted;
    if (value[pos] == ';' && !bQuoted) break;
  }
  while (pos < value.size()) {
    ++pos;  // the ";"
    while (pos < value.size() && (IsWsp(value[pos]) || value[pos] == '\r' || value[pos] == '\n')) ++pos;
    const size_t nameStart = pos;
    while (pos < value.size() && value[pos] != '=' && value[pos] != ';') ++pos;
    size_t nameEnd = pos;
    while (nameEnd > nameStart && (IsWsp(value[nameEnd - 1]) || value[nameEnd - 1] == '\r' || value[nameEnd - 1] == '\n')) --nameEnd;
    if (pos >= value.size() || value[pos] == ';') continue;
    ++pos;  // the "="
    while (pos < value.size() && (IsWsp(value[pos]) || value[pos] == '\r' || value[pos] == '\n')) ++pos;
    std::string_view text;
    if (pos < value.size() && value[pos] == '"') {
      const size_t start = ++pos;
      // The value ends at the next quote: a backslash may be the trail byte
      // of a raw Shift_JIS character, so it escapes nothing here.
      while (pos < value.size() && value[pos] != '"') ++pos;
      text = value.substr(start, std::min(pos, value.size()) - start);
      if (pos < value.size()) ++pos;
      while (pos < value.size() && value[pos] != ';') ++pos;
    } else {
      const size_t start = pos;
      while (pos < value.size() && value[pos] != ';') ++pos;
      size_t end = pos;
      while (end > start && (IsWsp(value[end - 1]) || value[end - 1] == '\r' || value[end - 1] == '\n')) --end;
      text = value.substr(start, end - start);
    }
    if (nameEnd > nameStart) params.push_back(MimeParam{value.substr(nameStart, nameEnd - nameStart), text});
  }
  return params;
}

bool FindParameterAsSjis(std::string_view value, std::string_view name, std::string& out) {
  out.clear();
  const std::string unfolded = UnfoldHeaderValue(value);
  const std::vector<MimeParam> params = SplitParameters(unfolded);
  Rfc2231Value found;
  if (!FindRfc2231Value(params, name, found)) return false;
  if (!found.strCharset.empty()) {
    AppendCharsetAsSjis(out, found.strBytes, found.strCharset, '_');
  } else {
    // Quoted pairs are kept as written: in a raw Shift_JIS name 0x5C is the
    // trail byte of a character.
    out = HeaderValueAsSjis(found.strBytes);
  }
  return true;
}

}  // namespace Codec
