// RFC 2047 encoded words: "=?" charset "?" B or Q "?" text "?=".
//
// Decoding replaces every encoded word of the input by its bytes (still in
// the word's charset), copies the text around the words, and drops runs of
// blanks and line breaks that stand between two words. Encoding writes the
// whole input as one or more words of at most 75 characters, joined by
// blanks.
#pragma once

#include <string>

#include "mime/MimeCoder.h"

class CMimeEncodedWordCoder : public CMimeCoder {
 public:
  CMimeEncodedWordCoder() = default;
  CMimeEncodedWordCoder(std::string charset, int32_t encoding)
      : m_chEncoding(encoding), m_strCharset(std::move(charset)) {}

  int32_t GetEncodedLength() const override;
  int32_t Encode(char* out, int32_t room) override;
  int32_t Decode(char* out, int32_t room) override;

  // The letter for a token of 'length' bytes of which 'nonAscii' are 0x80 or
  // above: 'B' when base64 is the shorter and the token is mostly non-ASCII.
  static int32_t ChooseEncoding(int32_t length, int32_t nonAscii);

  // "B" (either case) selects base64, anything else quoted-printable, when
  // encoding; decoding stores the lower-cased letter of the first word.
  int32_t m_chEncoding = 'Q';
  // Written into encoded words; decoding sets it to the first word's charset.
  std::string m_strCharset;

 private:
  // A charset name this long leaves no room for text in a 75-character
  // word; such a charset is treated like none (the input is copied).
  bool CharsetUsable() const { return !m_strCharset.empty() && m_strCharset.size() < 64; }
};
