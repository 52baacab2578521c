// Quoted-printable (RFC 2045). In text mode (m_bStrict off, the only mode
// the library itself uses) CR and LF pass through as line ends, a blank
// before a line end or at the very end is encoded, and a line holding only
// "." is encoded so it cannot end an SMTP transfer. Output lines hold at most
// 75 characters before the "=" of a soft break; a long line is broken after
// its last blank when it has one.
#pragma once

#include "mime/MimeCoder.h"

class CMimeQuotedPrintableCoder : public CMimeCoder {
 public:
  explicit CMimeQuotedPrintableCoder(bool strict = false) : m_bStrict(strict) {}

  int32_t GetEncodedLength() const override;
  int32_t GetDecodedLength() const override;
  int32_t Encode(char* out, int32_t room) override;
  int32_t Decode(char* out, int32_t room) override;

  // The decoding loop on its own. With 'underscoreIsBlank' an "_" decodes
  // to a blank, as inside a Q encoded word.
  // 'end', when given, receives how the input ended.
  static int32_t DecodeRange(const char* in, int32_t length, char* out, int32_t room,
                             bool underscoreIsBlank, Codec::DecodeEnd* end = nullptr);
  // The encoded-length bound: every byte outside the alphanumeric class
  // counts three, plus room for the soft breaks.
  static int64_t EstimateEncodedLength(const char* in, int32_t length);

  // On: every byte outside "!".."~", and "=", is encoded, CR and LF included.
  bool m_bStrict = false;
};
