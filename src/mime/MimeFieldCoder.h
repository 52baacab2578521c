// The coder of a header field value. Decoding replaces the encoded words
// wherever they stand and remembers the charset of the first one. Encoding
// splits the value into tokens, writes the tokens holding bytes 0x80 and
// above as encoded words in the field's charset, and, for the kinds that
// have delimiters, folds the line after each delimiter. Without a charset
// (the field had no encoded word and there is no default charset) the
// value is written exactly as it reads.
//
// The plain CMimeFieldCoder is used for every field name nothing else is
// registered for: tokens, no folds.
#pragma once

#include <string>

#include "mime/MimeCoder.h"

class CMimeFieldCoder : public CMimeCoder {
 public:
  CMimeFieldCoder() = default;

  int32_t GetEncodedLength() const override;
  int32_t Encode(char* out, int32_t room) override;
  int32_t Decode(char* out, int32_t room) override;
  // True when Encode folds the line after this separator byte.
  virtual bool IsDelimiter(unsigned char c) const;
  // The tokenizer's starting quote state.
  virtual int32_t GetInitialQuote() const;

  // Length of the next token of [text, text + length). 'quote' is the quote
  // state carried from token to token (0, or the byte that closes the open
  // quote, parenthesis or angle bracket); 'nonAscii' receives the number of
  // bytes 0x80 and above in the token. The byte at the returned offset, if
  // any, is the token's separator.
  static int32_t FindToken(const char* text, int32_t length, int32_t& quote, int32_t& nonAscii);
  // Replaces every CR LF and the blanks after it by one blank.
  static void Unfold(std::string& text);

  // Charset used when encoding; after decoding, the first encoded word's
  // charset (empty when none).
  std::string m_strCharset;

 private:
  const std::string& EffectiveCharset() const;
};
