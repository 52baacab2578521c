// Base64 (RFC 2045). Decoding skips CR and LF and stops at the first other
// byte outside the alphabet ("=", a blank, "." ...), so a body followed by
// the POP3 end-of-data line decodes to exactly its bytes.
#pragma once

#include "mime/MimeCoder.h"

class CMimeBase64Coder : public CMimeCoder {
 public:
  explicit CMimeBase64Coder(bool lineBreaks = true) : m_bLineBreaks(lineBreaks) {}

  int32_t GetEncodedLength() const override;
  int32_t GetDecodedLength() const override;
  int32_t Encode(char* out, int32_t room) override;
  int32_t Decode(char* out, int32_t room) override;
  // Every group of four characters is read before its three bytes are
  // written, and the bytes never catch up with the characters.
  int32_t DecodeInPlace(char* input) override;

  // The loops on their own (used by the encoded words too).
  static int32_t EncodeRange(const char* in, int32_t length, char* out, int32_t room, bool lineBreaks);
  // 'end', when given, receives how the input ended (truncated, malformed).
  static int32_t DecodeRange(const char* in, int32_t length, char* out, int32_t room,
                             Codec::DecodeEnd* end = nullptr);

  // On: Encode cuts its output into lines of 76 characters ended by CR LF.
  bool m_bLineBreaks = true;
};
