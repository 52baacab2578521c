#include "mime/MimeBase64Coder.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int32_t kLineLength = 76;

// 0..63 for the alphabet, kSkip for CR and LF, kStop for everything else.
constexpr uint8_t kSkip = 0x40;
constexpr uint8_t kStop = 0x80;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  for (auto& v : table) v = kStop;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  table['\r'] = kSkip;
  table['\n'] = kSkip;
  return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

int32_t CMimeBase64Coder::GetEncodedLength() const {
  const int64_t n = m_nInputLength > 0 ? m_nInputLength : 0;
  const int64_t e = ((n + 2) / 3) * 4;
  return MimeClampLength(m_bLineBreaks ? e + (e / kLineLength) * 2 + 2 : e);
}

int32_t CMimeBase64Coder::GetDecodedLength() const {
  const int64_t n = m_nInputLength > 0 ? m_nInputLength : 0;
  return MimeClampLength((n * 3) / 4 + 2);
}

int32_t CMimeBase64Coder::EncodeRange(const char* input, int32_t length, char* out, int32_t room,
                                      bool lineBreaks) {
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  int32_t o = 0;
  int32_t count = 0;  // characters on the current line
  int32_t i = 0;
  // Whole groups while a group and a possible line end surely fit.
  while (length - i >= 3) {
    if (room - o < 4) break;
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o] = kAlphabet[v >> 18];
    out[o + 1] = kAlphabet[(v >> 12) & 0x3F];
    out[o + 2] = kAlphabet[(v >> 6) & 0x3F];
    out[o + 3] = kAlphabet[v & 0x3F];
    o += 4;
    i += 3;
    if (lineBreaks) {
      count += 4;
      if (count >= kLineLength && room - o >= 2) {
        out[o++] = '\r';
        out[o++] = '\n';
        count = 0;
      }
    }
  }
  if (length - i >= 3) {
    // The room ends inside a group: write the characters that fit.
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    for (int k = 0; k < 3 && o < room; ++k) out[o++] = kAlphabet[(v >> (18 - 6 * k)) & 0x3F];
    return o;
  }
  const int32_t rest = length - i;
  if (rest > 0) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    const int chars = rest + 1;  // 2 for one byte, 3 for two
    const int pads = 3 - rest;
    int k = 0;
    for (; k < chars && o < room; ++k) out[o++] = kAlphabet[(v >> (18 - 6 * k)) & 0x3F];
    if (k < chars) return o;
    if (room - o >= pads) {
      for (int p = 0; p < pads; ++p) out[o++] = '=';
      count += 4;
    } else {
      return o;
    }
  }
  if (lineBreaks && count > 0 && room - o >= 2) {
    out[o++] = '\r';
    out[o++] = '\n';
  }
  return o;
}

int32_t CMimeBase64Coder::Encode(char* out, int32_t room) {
  return EncodeRange(m_pInput, m_nInputLength, out, room, m_bLineBreaks);
}

int32_t CMimeBase64Coder::DecodeRange(const char* input, int32_t length, char* out, int32_t room) {
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  const auto* const end = in + (length > 0 ? length : 0);
  int32_t o = 0;
  uint32_t acc = 0;
  int held = 0;  // characters in 'acc' (0..3)
  while (in < end) {
    // Fast path: four alphabet characters at once, while whole groups fit.
    if (held == 0) {
      while (end - in >= 4 && room - o >= 3) {
        const uint32_t a = kDecode[in[0]], b = kDecode[in[1]], c = kDecode[in[2]], d = kDecode[in[3]];
        if ((a | b | c | d) & (kSkip | kStop)) break;
        const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        out[o] = static_cast<char>(v >> 16);
        out[o + 1] = static_cast<char>(v >> 8);
        out[o + 2] = static_cast<char>(v);
        o += 3;
        in += 4;
      }
      if (in >= end) break;
    }
    const uint8_t value = kDecode[*in];
    if (value & kStop) break;
    ++in;
    if (value & kSkip) continue;
    acc = (acc << 6) | value;
    if (++held == 4) {
      if (room - o < 3) {
        // Only the bytes that fit.
        for (int k = 0; k < 3 && o < room; ++k) out[o++] = static_cast<char>(acc >> (16 - 8 * k));
        return o;
      }
      out[o] = static_cast<char>(acc >> 16);
      out[o + 1] = static_cast<char>(acc >> 8);
      out[o + 2] = static_cast<char>(acc);
      o += 3;
      acc = 0;
      held = 0;
    }
  }
  // Trailing characters give the whole bytes they complete.
  if (held >= 2 && o < room) out[o++] = static_cast<char>(acc >> (6 * held - 8));
  if (held == 3 && o < room) out[o++] = static_cast<char>(acc >> 2);
  return o;
}

int32_t CMimeBase64Coder::Decode(char* out, int32_t room) {
  return DecodeRange(m_pInput, m_nInputLength, out, room);
}
