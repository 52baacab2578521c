/*
 * Reads and writes RFC 2047 words by way of Codec, over the input span kept by the base class.
 * GetEncodedLength gives the size to allocate before Encode fills the buffer. Encode works from
 * the two public members, and Decode sets them from the first word it reaches, so text can be
 * written again in the charset it came in.
 */
#include "mime/MimeEncodedWordCoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "codec/EncodedWords.h"
#include "mime/MimeQuotedPrintableCoder.h"

namespace {

bool IsLetterB(int32_t letter) { return letter == 'B' || letter == 'b'; }

}  // namespace

int32_t CMimeEncodedWordCoder::ChooseEncoding(int32_t length, int32_t nonAscii) {
  const int64_t t = length;
  const int64_t k = nonAscii;
  // Compares the base64 size with a quoted-printable estimate of two extra bytes per non-ASCII
  // byte, and wants more than a fifth non-ASCII. Length 10 with 5 of them: 16 < 20 and 10 < 25
  // give 'B'; with 2, 16 < 14 fails and gives 'Q'.
  return (((t + 2) / 3) * 4 < t + 2 * k && t < 5 * k) ? 'B' : 'Q';
}

int32_t CMimeEncodedWordCoder::GetEncodedLength() const {
  if (m_nInputLength <= 0) return 0;
  if (!CharsetUsable()) return m_nInputLength;
  const int64_t l = static_cast<int64_t>(m_strCharset.size());
  const int64_t c = IsLetterB(m_chEncoding)
                        ? ((int64_t{m_nInputLength} + 2) / 3) * 4
                        : CMimeQuotedPrintableCoder::EstimateEncodedLength(m_pInput, m_nInputLength);
  // CharsetUsable keeps l at 63 or less, so the divisor is at least 1. With l = 5 and c = 100: 100
  // + 16 * (100 / 59 + 1) = 132.
  return MimeClampLength(c + (l + 11) * (c / (64 - l) + 1));
}

int32_t CMimeEncodedWordCoder::Encode(char* out, int32_t room) {
  if (!CharsetUsable()) return CMimeCoder::Encode(out, room);
  if (m_nInputLength <= 0 || room <= 0) return 0;
  return static_cast<int32_t>(Codec::EncodeWords(std::string_view(m_pInput, static_cast<size_t>(m_nInputLength)),
                                                 m_strCharset, IsLetterB(m_chEncoding) ? 'B' : 'Q', out,
                                                 static_cast<size_t>(room)));
}

int32_t CMimeEncodedWordCoder::Decode(char* out, int32_t room) {
  m_strCharset.clear();
  if (m_nInputLength <= 0 || room <= 0) return 0;
  Codec::EncodedWordRules rules;
  rules.bStrict = false;
  const std::vector<Codec::HeaderPiece> pieces =
      Codec::DecodeEncodedWords(std::string_view(m_pInput, static_cast<size_t>(m_nInputLength)), rules);
  const size_t limit = static_cast<size_t>(room);
  size_t o = 0;
  for (const Codec::HeaderPiece& piece : pieces) {
    if (o >= limit) break;
    // The first word names the charset, when decoding reaches it.
    if (piece.bEncoded && m_strCharset.empty()) {
      m_strCharset = piece.strCharset;
      m_chEncoding = piece.chEncoding;
    }
    const size_t n = std::min(piece.strBytes.size(), limit - o);
    std::memcpy(out + o, piece.strBytes.data(), n);
    o += n;
  }
  return static_cast<int32_t>(o);
}
