#include "EncodedWords.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "Charset.h"
#include "DisplayText.h"

bool DecodeBase64(std::string_view text, std::string& bytes) {
  bytes.clear();
  unsigned buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (char ch : text) {
    if (ch == '\r' || ch == '\n') continue;
    if (ch == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return false;  // data after padding
    int value;
    if (ch >= 'A' && ch <= 'Z') value = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') value = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') value = ch - '0' + 52;
    else if (ch == '+') value = 62;
    else if (ch == '/') value = 63;
    else return false;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return padding <= 2;
}

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

struct EncodedWord {
  size_t nLength = 0;    // bytes of "=?...?=" in the source
  std::string strCharset;  // lower case, without an RFC 2231 language
  std::string strBytes;  // decoded, still in the charset
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool DecodeQ(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      bytes += ' ';
    } else if (c == '=') {
      if (i + 2 >= text.size()) return false;
      int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += c;
    }
  }
  return true;
}

// The encoded word that starts at the beginning of 'text', if one does.
std::optional<EncodedWord> ParseEncodedWord(std::string_view text) {
  if (!text.starts_with("=?")) return std::nullopt;
  size_t charsetEnd = text.find('?', 2);
  if (charsetEnd == std::string_view::npos || charsetEnd == 2) return std::nullopt;
  if (charsetEnd + 2 >= text.size() || text[charsetEnd + 2] != '?') return std::nullopt;
  char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(text[charsetEnd + 1])));
  if (encoding != 'B' && encoding != 'Q') return std::nullopt;
  size_t dataBegin = charsetEnd + 3;
  size_t dataEnd = text.find("?=", dataBegin);
  if (dataEnd == std::string_view::npos) return std::nullopt;
  std::string_view charset = text.substr(2, charsetEnd - 2);
  std::string_view data = text.substr(dataBegin, dataEnd - dataBegin);
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  if (std::any_of(charset.begin(), charset.end(), isBlank) || std::any_of(data.begin(), data.end(), isBlank))
    return std::nullopt;

  EncodedWord word;
  word.nLength = dataEnd + 2;
  word.strCharset = Lower(charset.substr(0, charset.find('*')));
  bool ok = encoding == 'B' ? DecodeBase64(data, word.strBytes) : DecodeQ(data, word.strBytes);
  if (!ok) return std::nullopt;
  return word;
}

bool IsJapaneseShiftCharset(const std::string& charset) {
  static const char* const kNames[] = {"shift_jis", "shift-jis", "sjis", "x-sjis", "cp932",
                                       "windows-31j", "ms932", "csshiftjis", "ms_kanji"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* name) { return charset == name; });
}

// The decoded bytes of one or more joined words in UTF-8; nullopt when the
// charset is unknown.
std::optional<std::string> WordsToUtf8(const std::string& charset, const std::string& bytes) {
  if (charset.starts_with("iso-2022-jp")) return Cp932ToUtf8(Iso2022JpToCp932(bytes));
  if (IsJapaneseShiftCharset(charset)) return Cp932ToUtf8(bytes);
  if (charset == "us-ascii") return TextForDisplay(bytes);
  std::string utf8;
  if (charset == "utf-8" || charset == "utf8") {
    if (IsValidUtf8(bytes)) return bytes;
  }
  if (ConvertToUtf8(charset, bytes, utf8)) return utf8;
  return std::nullopt;
}

}  // namespace

std::string DecodeHeaderForDisplay(std::string_view raw) {
  // Unfold and drop the line end the header line came with.
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') continue;
    text += raw[i];
  }

  struct Segment {
    bool bEncoded = false;
    std::string strSource;   // the source bytes
    std::string strCharset;  // encoded words only
    std::string strBytes;    // encoded words only: decoded bytes
  };
  std::vector<Segment> segments;
  std::string plain;
  for (size_t i = 0; i < text.size();) {
    std::optional<EncodedWord> word =
        text.compare(i, 2, "=?") == 0 ? ParseEncodedWord(std::string_view(text).substr(i)) : std::nullopt;
    if (!word) {
      plain += text[i++];
      continue;
    }
    if (!plain.empty()) segments.push_back({false, std::move(plain), {}, {}});
    plain.clear();
    segments.push_back({true, text.substr(i, word->nLength), word->strCharset, word->strBytes});
    i += word->nLength;
  }
  if (!plain.empty()) segments.push_back({false, std::move(plain), {}, {}});

  auto isBlankOnly = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
  };
  std::string out;
  for (size_t i = 0; i < segments.size();) {
    const Segment& segment = segments[i];
    if (!segment.bEncoded) {
      bool between = i > 0 && i + 1 < segments.size() && segments[i - 1].bEncoded &&
                     segments[i + 1].bEncoded && isBlankOnly(segment.strSource);
      if (!between) out += TextForDisplay(segment.strSource);
      ++i;
      continue;
    }
    // Join the run of encoded words in this charset (blanks between them
    // are not part of the text).
    std::string bytes = segment.strBytes;
    std::string source = segment.strSource;
    size_t next = i + 1;
    while (true) {
      size_t candidate = next;
      if (candidate < segments.size() && !segments[candidate].bEncoded &&
          isBlankOnly(segments[candidate].strSource))
        ++candidate;
      if (candidate >= segments.size() || !segments[candidate].bEncoded ||
          segments[candidate].strCharset != segment.strCharset)
        break;
      bytes += segments[candidate].strBytes;
      source += segments[candidate].strSource;
      next = candidate + 1;
    }
    std::optional<std::string> decoded = WordsToUtf8(segment.strCharset, bytes);
    out += decoded ? *decoded : TextForDisplay(source);
    i = next;
  }
  return out;
}
