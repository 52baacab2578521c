#include "mime/MimeEncodedWordCoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "mime/MimeBase64Coder.h"
#include "mime/MimeCharClass.h"
#include "mime/MimeQuotedPrintableCoder.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsLetterB(int32_t letter) { return letter == 'B' || letter == 'b'; }

// First position of the two bytes a b in [from, end), or end.
const char* FindPair(const char* from, const char* end, char a, char b) {
  while (from < end) {
    const void* hit = std::memchr(from, a, static_cast<size_t>(end - from));
    if (hit == nullptr) return end;
    const char* p = static_cast<const char*>(hit);
    if (p + 1 < end && p[1] == b) return p;
    from = p + 1;
  }
  return end;
}

// Writes the opening "=?" charset "?B?" (or "?Q?") of a word at out and
// returns its length, the charset's and 5.
int32_t WriteWordOpening(char* out, std::string_view charset, const char* encodingMarker) {
  int32_t o = 0;
  out[o++] = '=';
  out[o++] = '?';
  std::memcpy(out + o, charset.data(), charset.size());
  o += static_cast<int32_t>(charset.size());
  std::memcpy(out + o, encodingMarker, 3);
  return o + 3;
}

}  // namespace

int32_t CMimeEncodedWordCoder::ChooseEncoding(int32_t length, int32_t nonAscii) {
  const int64_t t = length;
  const int64_t k = nonAscii;
  return (((t + 2) / 3) * 4 < t + 2 * k && t < 5 * k) ? 'B' : 'Q';
}

int32_t CMimeEncodedWordCoder::GetEncodedLength() const {
  if (m_nInputLength <= 0) return 0;
  if (!CharsetUsable()) return m_nInputLength;
  const int64_t l = static_cast<int64_t>(m_strCharset.size());
  const int64_t c = IsLetterB(m_chEncoding)
                        ? ((int64_t{m_nInputLength} + 2) / 3) * 4
                        : CMimeQuotedPrintableCoder::EstimateEncodedLength(m_pInput, m_nInputLength);
  return MimeClampLength(c + (l + 11) * (c / (64 - l) + 1));
}

int32_t CMimeEncodedWordCoder::Encode(char* out, int32_t room) {
  if (!CharsetUsable()) return CMimeCoder::Encode(out, room);
  if (m_nInputLength <= 0) return 0;
  return IsLetterB(m_chEncoding) ? EncodeB(out, room) : EncodeQ(out, room);
}

int32_t CMimeEncodedWordCoder::EncodeB(char* out, int32_t room) const {
  const int32_t l = static_cast<int32_t>(m_strCharset.size());
  const int32_t frame = l + 7;                 // "=?" charset "?B?" ... "?="
  const int32_t chunk = ((68 - l) / 4) * 3;    // input bytes per word
  if (room < frame) return 0;
  int32_t o = 0;
  int32_t i = 0;
  for (;;) {
    o += WriteWordOpening(out + o, m_strCharset, "?B?");
    const int32_t take = std::min(chunk, m_nInputLength - i);
    // The frame's end stays reserved while the text is written.
    o += CMimeBase64Coder::EncodeRange(m_pInput + i, take, out + o, room - o - 2, false);
    out[o++] = '?';
    out[o++] = '=';
    i += take;
    if (i >= m_nInputLength) break;
    if (room - o < 1) break;
    out[o++] = ' ';
    if (room - o < frame) break;
  }
  return o;
}

int32_t CMimeEncodedWordCoder::EncodeQ(char* out, int32_t room) const {
  const int32_t l = static_cast<int32_t>(m_strCharset.size());
  const int32_t limit = 68 - l;  // encoded characters per word
  const auto* in = reinterpret_cast<const unsigned char*>(m_pInput);
  int32_t o = 0;
  bool open = false;
  int32_t used = 0;  // encoded characters in the open word
  for (int32_t i = 0; i < m_nInputLength; ++i) {
    const unsigned char c = in[i];
    const bool plain = c >= 0x21 && c <= 0x7E && c != '=' && c != '?' && c != '_';
    const int32_t width = plain ? 1 : 3;
    if (open && used + width > limit) {
      if (room - o < 3) break;
      std::memcpy(out + o, "?= ", 3);
      o += 3;
      open = false;
    }
    if (!open) {
      if (room - o < l + 7) break;
      o += WriteWordOpening(out + o, m_strCharset, "?Q?");
      open = true;
      used = 0;
    }
    if (room - o < width) break;
    if (plain) {
      out[o++] = static_cast<char>(c);
    } else {
      out[o++] = '=';
      out[o++] = kHexDigits[c >> 4];
      out[o++] = kHexDigits[c & 0x0F];
    }
    used += width;
  }
  if (open && room - o >= 2) {
    out[o++] = '?';
    out[o++] = '=';
  }
  return o;
}

int32_t CMimeEncodedWordCoder::Decode(char* out, int32_t room) {
  m_strCharset.clear();
  const char* const s = m_pInput;
  const char* const e = m_pInput + std::max(m_nInputLength, 0);
  const char* p = s;
  int32_t o = 0;
  while (p < e && o < room) {
    if (p + 1 < e && p[0] == '=' && p[1] == '?') {
      const char* q = static_cast<const char*>(std::memchr(p + 2, '?', static_cast<size_t>(e - (p + 2))));
      if (q != nullptr && q + 3 < e && q[2] == '?') {
        const int32_t letter = MimeToLower(static_cast<unsigned char>(q[1]));
        if (letter == 'b' || letter == 'q') {
          const char* text = q + 3;
          const char* close = FindPair(text, e, '?', '=');
          if (m_strCharset.empty()) {
            m_strCharset.assign(p + 2, q);
            m_chEncoding = letter;
          }
          const int32_t textLength = static_cast<int32_t>(close - text);
          o += letter == 'b' ? CMimeBase64Coder::DecodeRange(text, textLength, out + o, room - o)
                             : CMimeQuotedPrintableCoder::DecodeRange(text, textLength, out + o, room - o, true);
          p = close < e ? close + 2 : e;
          continue;
        }
      }
    }
    // Plain text up to the next "=?".
    const char* next = FindPair(p + 1, e, '=', '?');
    if (next < e && p > s &&
        std::all_of(p, next, [](char c) { return MimeIsWhitespace(static_cast<unsigned char>(c)); })) {
      p = next;  // only blanks between two encoded words: dropped
      continue;
    }
    const int32_t n = std::min(static_cast<int32_t>(next - p), room - o);
    std::memcpy(out + o, p, static_cast<size_t>(n));
    o += n;
    p = next;
  }
  return o;
}
