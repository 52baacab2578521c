// RFC 2047: DecodeEncodedWords splits a header into plain and decoded pieces; EncodeWords writes B or Q words.
#include "codec/EncodedWords.h"

#include <algorithm>
#include <cstring>

#include "codec/Base64.h"
#include "codec/Iso2022Jp.h"
#include "codec/QuotedPrintable.h"
#include "common/AsciiText.h"

namespace Codec {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// A word holds at most 75 characters: 7 of frame, the charset, the text.
constexpr size_t kWordText = 68;

unsigned char ToLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The white space the lenient reading drops between words.
bool IsWhite(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; }

// The views point into the source text and are usable only while it lives.
struct Word {
  size_t nLength = 0;  // bytes of the word in the source
  std::string_view label;
  std::string_view text;
  char chEncoding = 0;  // 'b' or 'q'
};

// First position of the two bytes a b at or after 'from', or npos.
size_t FindPair(std::string_view s, size_t from, char a, char b) {
  while (from < s.size()) {
    const void* hit = std::memchr(s.data() + from, a, s.size() - from);
    if (hit == nullptr) return std::string_view::npos;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    if (at + 1 < s.size() && s[at + 1] == b) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// The word that starts at s[0], if one does (its text not yet decoded).
bool ParseWord(std::string_view s, bool bStrict, Word& word) {
  if (s.size() < 2 || s[0] != '=' || s[1] != '?') return false;
  const size_t q = s.find('?', 2);
  // At least one byte must follow the third '?', be it text or the start of the closing mark.
  if (q == std::string_view::npos || q + 3 >= s.size() || s[q + 2] != '?') return false;
  if (bStrict && q == 2) return false;
  const unsigned char letter = ToLower(static_cast<unsigned char>(s[q + 1]));
  if (letter != 'b' && letter != 'q') return false;
  const size_t textBegin = q + 3;
  // The search begins after the third '?', so that mark and a text starting with '=' (as in
  // "?Q?=41") are not taken for the closing "?=".
  size_t close = FindPair(s, textBegin, '?', '=');
  if (close == std::string_view::npos) {
    if (bStrict) return false;
    close = s.size();
    word.nLength = s.size();
  } else {
    word.nLength = close + 2;
  }
  word.label = s.substr(2, q - 2);
  word.text = s.substr(textBegin, close - textBegin);
  word.chEncoding = static_cast<char>(letter);
  if (bStrict) {
    const auto blank = [](char c) { return IsBlank(static_cast<unsigned char>(c)); };
    if (std::any_of(word.label.begin(), word.label.end(), blank) ||
        std::any_of(word.text.begin(), word.text.end(), blank))
      return false;
  }
  return true;
}

// Decodes the word's text, appending to 'bytes'; false when the strict
// reading does not take it as a word.
bool DecodeWordText(const Word& word, bool bStrict, std::string& bytes, DecodeEnd& end) {
  if (word.chEncoding == 'b') {
    const size_t start = bytes.size();
    // Makes room for the largest possible result, then trims to what was written.
    bytes.resize(start + Base64DecodedBound(word.text.size()));
    const Base64Decoded r = DecodeBase64(word.text, bytes.data() + start, kBase64MimeRules);
    bytes.resize(start + r.nWritten);
    // On this return 'bytes' may already hold decoded data; the caller uses a fresh string for
    // each attempt and drops it.
    if (bStrict && (r.nRead != word.text.size() || std::count(word.text.begin(), word.text.end(), '=') > 2))
      return false;
    end = r.end;
    return true;
  }
  QpDecodeRules rules;
  rules.bUnderscoreIsBlank = true;
  rules.bLowerCaseHex = bStrict;
  end = AppendQuotedPrintableDecoded(bytes, word.text, rules);
  return !bStrict || end == DecodeEnd::kComplete;
}

}  // namespace

std::vector<HeaderPiece> DecodeEncodedWords(std::string_view s, const EncodedWordRules& rules) {
  const bool bStrict = rules.bStrict;
  std::vector<HeaderPiece> pieces;
  std::string plain;          // plain text since the last word
  bool bAfterWord = false;    // 'plain' follows a word and holds only white space
  const auto isWhite = [bStrict](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return bStrict ? IsBlank(c) : IsWhite(c);
  };
  // White space right after a word is dropped when a word follows (the
  // lenient reading: when any "=?" follows).
  const auto dropBlanksBetween = [&] {
    // bAfterWord implies that 'plain' holds nothing but white space, so clearing it loses no text.
    if (bAfterWord) plain.clear();
  };
  const auto flushPlain = [&] {
    if (plain.empty()) return;
    HeaderPiece piece;
    piece.strSource = plain;
    piece.strBytes = std::move(plain);
    pieces.push_back(std::move(piece));
    // A moved-from string has an unspecified value; clear makes it empty again for the text that
    // follows.
    plain.clear();
  };
  size_t p = 0;
  while (p < s.size()) {
    const bool bWordStart = s[p] == '=' && p + 1 < s.size() && s[p + 1] == '?';
    Word word;
    std::string bytes;
    DecodeEnd end = DecodeEnd::kComplete;
    if (bWordStart && ParseWord(s.substr(p), bStrict, word) && DecodeWordText(word, bStrict, bytes, end)) {
      std::string_view label = word.label;
      std::string_view language;
      if (bStrict) {
        const size_t star = label.find('*');
        if (star != std::string_view::npos) {
          language = label.substr(star + 1);
          label = label.substr(0, star);
        }
      }
      // Must come before the join test, which requires 'plain' to be empty. In "=?utf-8?Q?a?=
      // =?UTF-8?B?Yg==?=" the blank goes, the labels match, and one piece with the bytes "ab"
      // results; it keeps the label "utf-8" and the encoding 'q' of the first word.
      dropBlanksBetween();
      const bool bJoin = bAfterWord && plain.empty() && !pieces.empty() && pieces.back().bEncoded &&
                         Common::EqualsIgnoringAsciiCase(pieces.back().strCharset, label);
      flushPlain();
      if (bJoin) {
        HeaderPiece& last = pieces.back();
        last.strSource.append(s.substr(p, word.nLength));
        last.strBytes += bytes;
        last.end = WorseEnd(last.end, end);
      } else {
        HeaderPiece piece;
        piece.bEncoded = true;
        piece.strSource.assign(s.substr(p, word.nLength));
        piece.strCharset.assign(label);
        piece.strLanguage.assign(language);
        piece.chEncoding = word.chEncoding;
        piece.strBytes = std::move(bytes);
        piece.end = end;
        pieces.push_back(std::move(piece));
      }
      bAfterWord = true;
      p += word.nLength;
      continue;
    }
    // A "=?" that did not become a word still swallows the blanks before it in the lenient
    // reading; its '=' then goes into 'plain' and ends the after-word state.
    if (bWordStart && !bStrict) dropBlanksBetween();
    if (!isWhite(s[p])) bAfterWord = false;
    plain += s[p++];
  }
  flushPlain();
  return pieces;
}

size_t EncodedWordsBound(size_t nBytes, size_t nCharset) {
  if (nCharset == 0 || nCharset >= 64 || nBytes == 0) return 0;
  const size_t limit = kWordText - nCharset;
  // A three-character escape that no longer fits leaves up to two characters of a word unused,
  // hence limit - 2.
  const size_t perWord = limit > 3 ? limit - 2 : 1;
  // Counts each byte as an escape, and a frame with its blank as nCharset + 8. For 100 bytes in a
  // 5-character charset: perWord is 61, 300 / 61 + 2 = 6 words, so 300 + 13 * 6 = 378.
  return 3 * nBytes + (nCharset + 8) * (3 * nBytes / perWord + 2);
}

size_t EncodeWords(std::string_view bytes, std::string_view charset, char encoding, char* out, size_t room) {
  const size_t l = charset.size();
  if (l == 0 || l >= 64 || bytes.empty()) return 0;
  const bool bBase64 = encoding == 'B' || encoding == 'b';
  const char marker[3] = {'?', bBase64 ? 'B' : 'Q', '?'};
  const size_t frame = l + 7;  // "=?" charset "?B?" ... "?="
  size_t o = 0;
  const auto open = [&] {
    out[o++] = '=';
    out[o++] = '?';
    std::memcpy(out + o, charset.data(), l);
    o += l;
    std::memcpy(out + o, marker, 3);
    o += 3;
  };

  if (bBase64) {
    // Whole groups of four only, so padding can occur in the last word alone. A 5-character
    // charset leaves 63 characters, so 15 groups or 45 bytes.
    const size_t chunk = (kWordText - l) / 4 * 3;  // input bytes per word
    if (room < frame) return 0;
    char text[kWordText + 4];
    for (size_t i = 0;;) {
      // Runs only with at least 'frame' characters free. It uses all but two of them, so the
      // subtraction of the closing mark below cannot wrap around.
      open();
      const size_t take = std::min(chunk, bytes.size() - i);
      const size_t full = EncodeBase64(bytes.substr(i, take), text);
      // The frame's end stays reserved while the text is written; a cut
      // inside the padding leaves the padding out whole.
      size_t n = std::min(full, room - o - 2);
      // For "YQ==" with room for three characters, the data part is 2 long and "YQ" is written; a
      // cut within the data itself stays where it is.
      if (n < full) {
        size_t data = full;
        while (data > 0 && text[data - 1] == '=') --data;
        n = std::min(n, data);
      }
      std::memcpy(out + o, text, n);
      o += n;
      out[o++] = '?';
      out[o++] = '=';
      i += take;
      if (i >= bytes.size() || room - o < 1) break;
      out[o++] = ' ';
      if (room - o < frame) break;
    }
    return o;
  }

  const size_t limit = kWordText - l;  // encoded characters per word
  bool bOpen = false;
  size_t used = 0;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // '_' is escaped because a Q decoder reads it as a blank; a blank itself is written as "=20".
    const bool bPlain = c >= 0x21 && c <= 0x7E && c != '=' && c != '?' && c != '_';
    const size_t width = bPlain ? 1 : 3;
    // The whole width is tested before anything is written, so an escape stays within one word.
    // The bytes of a multi-byte character may still fall into two words, which DecodeEncodedWords
    // joins again.
    if (bOpen && used + width > limit) {
      // Leaves bOpen set: if exactly two characters remain, the code after the loop still closes
      // the word.
      if (room - o < 3) break;
      std::memcpy(out + o, "?= ", 3);
      o += 3;
      bOpen = false;
    }
    if (!bOpen) {
      if (room - o < frame) break;
      open();
      bOpen = true;
      used = 0;
    }
    if (room - o < width) break;
    if (bPlain) {
      out[o++] = ch;
    } else {
      out[o++] = '=';
      out[o++] = kHexDigits[c >> 4];
      out[o++] = kHexDigits[c & 0x0F];
    }
    used += width;
  }
  if (bOpen && room - o >= 2) {
    out[o++] = '?';
    out[o++] = '=';
  }
  return o;
}

void AppendEncodedWords(std::string& out, std::string_view bytes, std::string_view charset, char encoding) {
  const size_t start = out.size();
  const size_t room = EncodedWordsBound(bytes.size(), charset.size());
  out.resize(start + room);
  out.resize(start + EncodeWords(bytes, charset, encoding, out.data() + start, room));
}

bool AppendSjisAsIso2022JpWords(std::string& out, std::string_view sjis, std::string_view separator) {
  static constexpr std::string_view kOpen = "=?ISO-2022-JP?B?";
  // 75 characters less the frame leave 57 for base64: 42 bytes of text.
  static constexpr size_t kMaxJis = (75 - kOpen.size() - 2) / 4 * 3;
  const size_t start = out.size();
  std::string jis;
  std::string trial;
  size_t begin = 0;
  while (begin < sjis.size()) {
    // The longest run of whole characters whose ISO-2022-JP fits a word.
    size_t end = begin;
    jis.clear();
    while (end < sjis.size()) {
      const unsigned char c = static_cast<unsigned char>(sjis[end]);
      const bool bPair = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
      // A lead byte at the very end is passed on alone, and the conversion decides whether the
      // text fails.
      const size_t next = std::min(sjis.size(), end + (bPair ? 2 : 1));
      trial.clear();
      // Converts the run anew from 'begin' for each added character, because the escapes in the
      // result depend on the whole run. The word length keeps these runs short.
      if (!AppendSjisAsIso2022Jp(trial, sjis.substr(begin, next - begin))) {
        out.resize(start);
        return false;
      }
      // The first character of a word is taken whatever its size, so the outer loop always
      // advances. With three-byte escapes at both ends, 18 double-byte characters make 6 + 36 = 42
      // bytes and just fit.
      if (trial.size() > kMaxJis && end > begin) break;
      // 'jis' keeps the longest conversion that fitted; 'trial' gets the old buffer for reuse.
      jis.swap(trial);
      end = next;
    }
    if (begin > 0) out.append(separator);
    out.append(kOpen);
    AppendBase64(out, jis, 0, false);
    out += "?=";
    begin = end;
  }
  return true;
}

}  // namespace Codec
