/*
 * Sizes, encodes and decodes Base64 on top of the codec core, into buffers the caller owns. Encode
 * and Decode pass the coder's input to the static range functions, which let the codec write
 * straight into the buffer when the length worked out beforehand fits the room, and otherwise
 * build the whole result in a string and copy what fits. DecodeInPlace takes no room, as it writes
 * over its own input.
 */
#include "mime/MimeBase64Coder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "codec/Base64.h"

namespace {

constexpr int32_t kLineLength = 76;

// The encoding written into a room too small for all of it: what fits, a
// line end only whole, the padding only whole.
int32_t CopyFitting(std::string_view full, char* out, int32_t room) {
  size_t o = 0;
  const size_t limit = static_cast<size_t>(room);
  for (size_t i = 0; i < full.size() && o < limit;) {
    if (full[i] == '\r') {
      if (limit - o >= 2) {
        out[o++] = '\r';
        out[o++] = '\n';
      }
      // The pair is passed over even when it was not written, so a single byte left over goes to
      // the first character of the next line.
      i += 2;
    } else if (full[i] == '=') {
      const size_t pads = full.find_first_not_of('=', i) == std::string_view::npos
                              ? full.size() - i
                              : full.find_first_not_of('=', i) - i;
      // With room for 3, "QQ==" gives "QQ": one "=" alone would be wrong padding.
      if (limit - o < pads) break;
      std::memcpy(out + o, full.data() + i, pads);
      o += pads;
      i += pads;
    } else {
      out[o++] = full[i++];
    }
  }
  return static_cast<int32_t>(o);
}

}  // namespace

int32_t CMimeBase64Coder::GetEncodedLength() const {
  const int64_t n = m_nInputLength > 0 ? m_nInputLength : 0;
  // Every started group of three bytes takes four characters. With line breaks, 57 bytes give 76
  // characters, 2 more for the one full line and 2 for a final line end: 80.
  const int64_t e = ((n + 2) / 3) * 4;
  return MimeClampLength(m_bLineBreaks ? e + (e / kLineLength) * 2 + 2 : e);
}

int32_t CMimeBase64Coder::GetDecodedLength() const {
  const int64_t n = m_nInputLength > 0 ? m_nInputLength : 0;
  return MimeClampLength((n * 3) / 4 + 2);
}

int32_t CMimeBase64Coder::EncodeRange(const char* input, int32_t length, char* out, int32_t room,
                                      bool lineBreaks) {
  if (length <= 0 || room <= 0) return 0;
  const std::string_view in(input, static_cast<size_t>(length));
  const size_t lineLength = lineBreaks ? kLineLength : 0;
  const size_t needed = Codec::Base64LinesLength(in.size(), lineLength, lineBreaks);
  if (needed <= static_cast<size_t>(room)) {
    return static_cast<int32_t>(Codec::EncodeBase64Lines(in, out, lineLength, lineBreaks));
  }
  std::string full;
  Codec::AppendBase64(full, in, lineLength, lineBreaks);
  return CopyFitting(full, out, room);
}

int32_t CMimeBase64Coder::Encode(char* out, int32_t room) {
  return EncodeRange(m_pInput, m_nInputLength, out, room, m_bLineBreaks);
}

int32_t CMimeBase64Coder::DecodeRange(const char* input, int32_t length, char* out, int32_t room,
                                      Codec::DecodeEnd* end) {
  // Set before the early return, so that empty input or no room reports a complete end.
  if (end != nullptr) *end = Codec::DecodeEnd::kComplete;
  if (length <= 0 || room <= 0) return 0;
  const std::string_view in(input, static_cast<size_t>(length));
  // The bound comes from the input's length alone, so a room that would hold the real bytes can
  // still lead to the string below.
  if (Codec::Base64DecodedBound(in.size()) <= static_cast<size_t>(room)) {
    const auto result = Codec::DecodeBase64(in, out, Codec::kBase64MimeRules);
    if (end != nullptr) *end = result.end;
    return static_cast<int32_t>(result.nWritten);
  }
  // Only the bytes that fit.
  std::string full;
  const Codec::DecodeEnd fullEnd = Codec::AppendBase64Decoded(full, in, Codec::kBase64MimeRules);
  // This is how the whole input ended, even when only its first bytes fit the room.
  if (end != nullptr) *end = fullEnd;
  const size_t n = std::min(full.size(), static_cast<size_t>(room));
  std::memcpy(out, full.data(), n);
  return static_cast<int32_t>(n);
}

int32_t CMimeBase64Coder::Decode(char* out, int32_t room) {
  return DecodeRange(m_pInput, m_nInputLength, out, room, &m_decodeEnd);
}

int32_t CMimeBase64Coder::DecodeInPlace(char* input) {
  // Reset first, so that empty input does not keep the end of an earlier decode.
  m_decodeEnd = Codec::DecodeEnd::kComplete;
  if (m_nInputLength <= 0) return 0;
  const auto result =
      Codec::DecodeBase64(std::string_view(input, static_cast<size_t>(m_nInputLength)), input, Codec::kBase64MimeRules);
  m_decodeEnd = result.end;
  return static_cast<int32_t>(result.nWritten);
}
