// The coder base class. A coder reads a byte range it does not own and
// writes into a buffer it does not own. The base class is the identity
// coder, used for "7bit", "8bit" and every transfer encoding nothing else
// is registered for.
//
// Calling protocol: set m_pInput, m_nInputLength and m_bEncode, ask for the
// length bound of the chosen direction, provide a buffer of that size, call
// Encode or Decode, and use the count it returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "codec/DecodeEnd.h"

class CMimeCoder {
 public:
  CMimeCoder() = default;
  virtual ~CMimeCoder() = default;

  // Upper bounds of the bytes Encode / Decode write for the input.
  virtual int32_t GetEncodedLength() const;
  virtual int32_t GetDecodedLength() const;
  // Bytes written; never more than 'room'.
  virtual int32_t Encode(char* out, int32_t room);
  virtual int32_t Decode(char* out, int32_t room);
  // Decodes into the input's own bytes ('input' is m_pInput, writable), for
  // a caller that no longer needs the encoded form: bytes written, or -1
  // when this coder cannot (it needs room of its own). The identity coder
  // leaves the bytes where they are; a class derived from it answers -1
  // unless it says otherwise.
  virtual int32_t DecodeInPlace(char* input);

  void SetInput(const char* input, int32_t length, bool encode) {
    m_pInput = input;
    m_nInputLength = length;
    m_bEncode = encode;
  }
  void SetInput(std::string_view input, bool encode) {
    SetInput(input.data(), static_cast<int32_t>(input.size()), encode);
  }

  const char* m_pInput = nullptr;
  int32_t m_nInputLength = 0;
  bool m_bEncode = false;  // chosen by the caller; the coder does not look at it
  // How the input of the last Decode ended, as the codec core reports it; a
  // coder that cannot tell leaves kComplete. The parser notes a truncated
  // content as a defect of its part.
  Codec::DecodeEnd m_decodeEnd = Codec::DecodeEnd::kComplete;
};

// Length arithmetic of the coders is done in 64 bits and clamped, so a huge
// input gives a huge bound rather than a negative one.
inline int32_t MimeClampLength(int64_t n) {
  if (n < 0) return 0;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}
