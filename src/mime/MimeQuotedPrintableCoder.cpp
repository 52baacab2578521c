#include "mime/MimeQuotedPrintableCoder.h"

#include <cstring>

#include "mime/MimeCharClass.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int32_t kSoftBreakAt = 76;  // a line reaching this width is broken first

}  // namespace

int64_t CMimeQuotedPrintableCoder::EstimateEncodedLength(const char* in, int32_t length) {
  int64_t b = 0;
  for (int32_t i = 0; i < length; ++i) {
    b += MimeIsAlphanumeric(static_cast<unsigned char>(in[i])) ? 1 : 3;
  }
  return b + (b / 74) * 6;
}

int32_t CMimeQuotedPrintableCoder::GetEncodedLength() const {
  return MimeClampLength(EstimateEncodedLength(m_pInput, m_nInputLength));
}

int32_t CMimeQuotedPrintableCoder::GetDecodedLength() const { return m_nInputLength > 0 ? m_nInputLength : 0; }

int32_t CMimeQuotedPrintableCoder::Encode(char* out, int32_t room) {
  const auto* in = reinterpret_cast<const unsigned char*>(m_pInput);
  const int32_t length = m_nInputLength;
  int32_t o = 0;
  int32_t n = 0;    // characters on the current output line
  int32_t b = -1;   // where the last blank of this line was written, or none
  for (int32_t i = 0; i < length && o < room; ++i) {
    const unsigned char c = in[i];
    bool encode;
    if (c == '\t' || c == ' ') {
      encode = (i == length - 1) || (!m_bStrict && i + 1 < length && in[i + 1] == '\r');
      if (n > 0) b = o;
    } else if (m_bStrict) {
      encode = !(c >= 0x21 && c <= 0x7E && c != '=');
    } else if (c == '\r' || c == '\n') {
      encode = false;
      n = -1;
      b = -1;
    } else if (c == '.') {
      encode = i >= 2 && in[i - 2] == '\r' && in[i - 1] == '\n' && i + 2 < length && in[i + 1] == '\r' &&
               in[i + 2] == '\n';
    } else {
      encode = !(c >= 0x21 && c <= 0x7E && c != '=');
    }
    const int32_t width = encode ? 3 : 1;

    if (n + width >= kSoftBreakAt && o + 3 <= room) {
      if (b >= 0 && b < o) {
        // Break after the remembered blank: what followed it moves on.
        const int32_t moved = o - (b + 1);
        std::memmove(out + b + 4, out + b + 1, static_cast<size_t>(moved));
        std::memcpy(out + b + 1, "=\r\n", 3);
        n = moved;
        o += 3;
        b = -1;
      }
      // When what moved is itself too long for the byte to come, the line
      // is broken again here, so no line exceeds 75 characters.
      if (n + width >= kSoftBreakAt && o + 3 <= room) {
        std::memcpy(out + o, "=\r\n", 3);
        n = 0;
        o += 3;
        b = -1;
      }
    }

    if (encode) {
      if (o + 3 <= room) {
        out[o] = '=';
        out[o + 1] = kHexDigits[c >> 4];
        out[o + 2] = kHexDigits[c & 0x0F];
        o += 3;
        n += 3;
      }
    } else if (o + 1 <= room) {
      out[o++] = static_cast<char>(c);
      n += 1;
    }
  }
  return o;
}

int32_t CMimeQuotedPrintableCoder::DecodeRange(const char* input, int32_t length, char* out, int32_t room,
                                               bool underscoreIsBlank) {
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  int32_t o = 0;
  int32_t i = 0;
  while (i < length && o < room) {
    const unsigned char c = in[i];
    if (c != '=') {
      out[o++] = (underscoreIsBlank && c == '_') ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    if (length - i - 1 < 2) break;  // "=" too near the end: decoding stops
    const unsigned char d1 = in[i + 1];
    const unsigned char d2 = in[i + 2];
    if (MimeIsHexDigit(d1)) {
      // The second digit is not checked: a lower-case one decodes too.
      const int high = d1 > '9' ? d1 - 0x37 : d1 - 0x30;
      const int low = (d2 > '9' ? d2 - 0x37 : d2 - 0x30) & 0x0F;
      out[o++] = static_cast<char>((high << 4) | low);
      i += 3;
    } else if (d1 == '\r' && d2 == '\n') {
      i += 3;  // soft line break
    } else {
      out[o++] = static_cast<char>(d1);
      i += 2;
    }
  }
  return o;
}

int32_t CMimeQuotedPrintableCoder::Decode(char* out, int32_t room) {
  return DecodeRange(m_pInput, m_nInputLength, out, room, false);
}
