/*
 * Converts a header field value between its written form and plain text, one token at a time.
 * GetEncodedLength and Encode walk the value with the same FindToken calls, carrying the quote
 * state along, so a change to the walk in one has to be made in the other. Decode hands the words
 * to CMimeEncodedWordCoder and keeps the charset it found, which later encoding uses. Derived
 * classes steer the walk through IsDelimiter and GetInitialQuote, and the global fold setting adds
 * unfolding on reading and line breaks at 76 characters on writing.
 */
#include "mime/MimeFieldCoder.h"

#include <algorithm>
#include <cstring>

#include "mime/MimeCharClass.h"
#include "mime/MimeEncodedWordCoder.h"
#include "mime/MimeSettings.h"

namespace {

constexpr int32_t kFoldWidth = 76;

// The encoded words of one token.
std::string EncodeToken(const char* token, int32_t length, int32_t nonAscii, const std::string& charset) {
  // The letter is chosen per token, so one field can hold both B and Q words. The buffer takes the
  // estimated length first and is then cut to what Encode wrote.
  CMimeEncodedWordCoder coder(charset, CMimeEncodedWordCoder::ChooseEncoding(length, nonAscii));
  coder.SetInput(token, length, true);
  std::string text(static_cast<size_t>(coder.GetEncodedLength()), '\0');
  text.resize(static_cast<size_t>(coder.Encode(text.data(), static_cast<int32_t>(text.size()))));
  return text;
}

}  // namespace

bool CMimeFieldCoder::IsDelimiter(unsigned char) const { return false; }

int32_t CMimeFieldCoder::GetInitialQuote() const { return 0; }

// Inside an open quote, blanks and specials do not end the token, so a quoted text stays whole.
// For a "b c" the tokens are: a (separator blank), an empty one (separator the opening quote,
// which sets the state), then b c (separator the closing quote, which resets it).
int32_t CMimeFieldCoder::FindToken(const char* text, int32_t length, int32_t& quote, int32_t& nonAscii) {
  nonAscii = 0;
  for (int32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      ++nonAscii;
      continue;
    }
    if (c == (quote & 0xFF)) {
      quote = 0;  // a closing quote, parenthesis or angle bracket ends the token
      return i;
    }
    if (quote == 0 && (MimeIsWhitespace(c) || MimeIsSpecial(c))) {
      if (c == '"') quote = '"';
      else if (c == '(') quote = ')';
      else if (c == '<') quote = '>';
      return i;
    }
  }
  return length;
}

void CMimeFieldCoder::Unfold(std::string& text) {
  // Replacing the last CR LF and the blanks after it by one blank, again and
  // again, merges each CR LF with every blank and line break that follows
  // it: one forward pass gives the same text.
  if (text.find("\r\n") == std::string::npos) return;
  std::string result;
  result.reserve(text.size());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    // A lone CR or LF is copied; only the pair starts a fold.
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') {
      i += 2;
      while (i < size && MimeIsWhitespace(static_cast<unsigned char>(text[i]))) ++i;
      result.push_back(' ');
    } else {
      result.push_back(text[i++]);
    }
  }
  text.swap(result);
}

const std::string& CMimeFieldCoder::EffectiveCharset() const {
  return m_strCharset.empty() ? MimeDefaultCharset() : m_strCharset;
}

int32_t CMimeFieldCoder::Decode(char* out, int32_t room) {
  CMimeEncodedWordCoder words;
  words.SetInput(m_pInput, m_nInputLength, false);
  int32_t n;
  if (!MimeFoldLines()) {
    // The decoded value is never longer than the input.
    n = words.Decode(out, std::min(room, std::max(m_nInputLength, 0)));
  } else {
    // The whole value is decoded before unfolding and only then cut to the room, since Unfold must
    // see complete CR LF pairs.
    std::string value(static_cast<size_t>(std::max(m_nInputLength, 0)), '\0');
    value.resize(static_cast<size_t>(words.Decode(value.data(), static_cast<int32_t>(value.size()))));
    Unfold(value);
    n = std::min(room, static_cast<int32_t>(value.size()));
    if (n > 0) std::memcpy(out, value.data(), static_cast<size_t>(n));
  }
  m_strCharset = words.m_strCharset;
  return n;
}

int32_t CMimeFieldCoder::GetEncodedLength() const {
  const std::string& charset = EffectiveCharset();
  const bool fold = MimeFoldLines();
  if (charset.empty() && !fold) return std::max(m_nInputLength, 0);
  int64_t total = 0;
  int32_t quote = GetInitialQuote();
  int32_t p = 0;
  while (p < m_nInputLength) {
    int32_t nonAscii = 0;
    const int32_t t = FindToken(m_pInput + p, m_nInputLength - p, quote, nonAscii);
    if (nonAscii > 0 && !charset.empty()) {
      CMimeEncodedWordCoder coder(charset, CMimeEncodedWordCoder::ChooseEncoding(t, nonAscii));
      coder.SetInput(m_pInput + p, t, true);
      total += coder.GetEncodedLength();
    } else {
      total += t;
    }
    if (p + t < m_nInputLength) {
      // Three bytes for the CR LF and tab that Encode writes after a delimiter; the one below is
      // the separator itself.
      if (IsDelimiter(static_cast<unsigned char>(m_pInput[p + t]))) total += 3;
      total += 1;
    }
    p += t + 1;
  }
  // Room for the folds: a total of 200 holds two full widths and gets 12 more bytes.
  if (fold) total += (total / kFoldWidth) * 6;
  return MimeClampLength(total);
}

int32_t CMimeFieldCoder::Encode(char* out, int32_t room) {
  const std::string& charset = EffectiveCharset();
  const bool fold = MimeFoldLines();
  if (charset.empty() && !fold) return CMimeCoder::Encode(out, room);
  const char* const in = m_pInput;
  const int32_t length = m_nInputLength;
  int32_t quote = GetInitialQuote();
  int32_t o = 0;
  int32_t n = 0;   // characters on the current line
  int32_t f = -1;  // last blank of the line in the output: where a fold goes
  int32_t p = 0;
  std::string text;
  while (p < length) {
    int32_t nonAscii = 0;
    const int32_t t = FindToken(in + p, length - p, quote, nonAscii);
    if (nonAscii > 0 && !charset.empty()) {
      text = EncodeToken(in + p, t, nonAscii, charset);
    } else {
      text.assign(in + p, static_cast<size_t>(t));
    }
    const bool hasSeparator = p + t < length;
    const unsigned char separator = hasSeparator ? static_cast<unsigned char>(in[p + t]) : 0;
    if (hasSeparator) text.push_back(static_cast<char>(separator));

    if (!fold) {
      const int32_t k = std::min(static_cast<int32_t>(text.size()), room - o);
      std::memcpy(out + o, text.data(), static_cast<size_t>(k));
      o += k;
    } else {
      for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\r' || c == '\n') {
          n = -1;
          f = -1;
        } else {
          // A blank at the very start of a line is no place to fold, since that would leave an
          // empty line behind it.
          if (n > 0 && MimeIsWhitespace(c)) f = o;
          if (n >= kFoldWidth && f >= 0 && room - o >= 3) {
            // Opens a gap of three bytes in front of the last blank, which stays and follows the
            // tab. With f = 70 and o = 76, 6 bytes move, o becomes 79 and n becomes 7 (the tab and
            // the moved bytes). The regions overlap, hence memmove.
            const int32_t moved = o - f;
            std::memmove(out + f + 3, out + f, static_cast<size_t>(moved));
            std::memcpy(out + f, "\r\n\t", 3);
            n = 1 + moved;
            o += 3;
            f = -1;
          }
        }
        if (o < room) out[o++] = ch;
        ++n;
      }
    }

    p += t + 1;
    // Returning before the delimiter test keeps a value that ends in a delimiter from getting a
    // fold with nothing after it.
    if (p >= length) return o;
    // This fold does not depend on the fold setting. A delimiter inside quotes is not a separator
    // and so never folds. The tab stands in for the input blanks skipped below.
    if (IsDelimiter(separator) && room - o >= 3) {
      std::memcpy(out + o, "\r\n\t", 3);
      o += 3;
      f = -1;
      n = 1;
      while (p < length && MimeIsWhitespace(static_cast<unsigned char>(in[p]))) ++p;
    }
  }
  return o;
}
