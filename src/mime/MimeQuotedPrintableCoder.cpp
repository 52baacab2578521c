/*
 * Measures, encodes and decodes quoted-printable text, leaving the byte-level work to the Codec
 * functions. The two length methods give upper bounds for sizing a buffer, and Encode and Decode
 * then fill at most 'room' bytes and return the count written.
 */
#include "mime/MimeQuotedPrintableCoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/QuotedPrintable.h"
#include "mime/MimeCharClass.h"

// Counts in 64 bits because three per byte can pass the int32_t range; GetEncodedLength clamps the
// result. 100 letters give 100 + (100 / 74) * 6 = 106.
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

// Decoding never grows the text: "=41" shrinks from three bytes to one.
int32_t CMimeQuotedPrintableCoder::GetDecodedLength() const { return m_nInputLength > 0 ? m_nInputLength : 0; }

int32_t CMimeQuotedPrintableCoder::Encode(char* out, int32_t room) {
  if (m_nInputLength <= 0 || room <= 0) return 0;
  Codec::QpEncodeRules rules;
  rules.lineEnds = m_bStrict ? Codec::QpLineEnds::kBinary : Codec::QpLineEnds::kText;
  return static_cast<int32_t>(Codec::EncodeQuotedPrintable(
      std::string_view(m_pInput, static_cast<size_t>(m_nInputLength)), out, static_cast<size_t>(room), rules));
}

int32_t CMimeQuotedPrintableCoder::DecodeRange(const char* input, int32_t length, char* out, int32_t room,
                                               bool underscoreIsBlank, Codec::DecodeEnd* end) {
  // Set before the early return, so 'end' is defined for empty input too.
  if (end != nullptr) *end = Codec::DecodeEnd::kComplete;
  if (length <= 0 || room <= 0) return 0;
  const std::string_view in(input, static_cast<size_t>(length));
  Codec::QpDecodeRules rules;
  rules.bUnderscoreIsBlank = underscoreIsBlank;
  rules.bLowerCaseHex = false;
  // Output is no longer than input, so with this much room the codec can write to 'out' unchecked.
  if (in.size() <= static_cast<size_t>(room)) {
    const auto result = Codec::DecodeQuotedPrintable(in, out, rules);
    if (end != nullptr) *end = result.end;
    return static_cast<int32_t>(result.nWritten);
  }
  // Only the bytes that fit.
  std::string full;
  const Codec::DecodeEnd fullEnd = Codec::AppendQuotedPrintableDecoded(full, in, rules);
  // Tells how the whole input ended, even when the output is cut: "=41=42" with room 1 writes only
  // "A".
  if (end != nullptr) *end = fullEnd;
  const size_t n = std::min(full.size(), static_cast<size_t>(room));
  std::memcpy(out, full.data(), n);
  return static_cast<int32_t>(n);
}

int32_t CMimeQuotedPrintableCoder::Decode(char* out, int32_t room) {
  return DecodeRange(m_pInput, m_nInputLength, out, room, false, &m_decodeEnd);
}
