#include "mime/MimeCoder.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

int32_t CMimeCoder::GetEncodedLength() const { return std::max(m_nInputLength, 0); }

int32_t CMimeCoder::GetDecodedLength() const { return std::max(m_nInputLength, 0); }

int32_t CMimeCoder::Encode(char* out, int32_t room) {
  const int32_t n = std::max(0, std::min(m_nInputLength, room));
  if (n > 0) std::memcpy(out, m_pInput, static_cast<size_t>(n));
  return n;
}

int32_t CMimeCoder::Decode(char* out, int32_t room) { return CMimeCoder::Encode(out, room); }

int32_t CMimeCoder::DecodeInPlace(char*) {
  // A derived coder that keeps this one changes the bytes and may need more
  // room than they take.
  if (typeid(*this) != typeid(CMimeCoder)) return -1;
  m_decodeEnd = Codec::DecodeEnd::kComplete;
  return std::max(m_nInputLength, 0);
}
