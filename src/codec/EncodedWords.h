// RFC 2047 encoded words: "=?" charset "?" B or Q "?" text "?=".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "codec/DecodeEnd.h"

namespace Codec {

// ---- decoding -------------------------------------------------------------

struct EncodedWordRules {
  // Strict: a word has a charset of at least one byte, neither charset nor
  // text holds a blank or line break, it is closed by "?=", and its text
  // decodes cleanly (B: only alphabet, line ends and at most two "=" at the
  // end; Q: every "=" followed by two hex digits); anything else is plain
  // text. The charset label loses its RFC 2231 "*language" suffix.
  //
  // Lenient (the reading of the MIME parser): any "=?" label "?" B|Q "?"
  // with text after it is a word, its text running to the next "?=" or to
  // the end; B text decodes up to its first byte outside the alphabet, Q
  // text as lenient quoted-printable (upper-case escapes only); the label is
  // kept as written; and blanks and line breaks between a word and any
  // following "=?" are dropped.
  bool bStrict = true;
};

// A run of plain text, or one or more adjacent encoded words in one charset.
struct HeaderPiece {
  bool bEncoded = false;
  // Plain: the text. Encoded: the words as written, without the blanks
  // that stood between them.
  std::string strSource;
  std::string strCharset;   // encoded: the words' charset label
  std::string strLanguage;  // encoded, strict: the RFC 2231 language, if the label had one
  char chEncoding = 0;      // encoded: 'b' or 'q', of the first word
  // The decoded bytes, still in the charset (plain: the text itself).
  std::string strBytes;
  DecodeEnd end = DecodeEnd::kComplete;
};

// Splits a header value into plain text and encoded words. Linear white
// space between two encoded words is dropped (RFC 2047, 6.2), and words
// that follow one another in the same charset (compared ignoring case) are
// joined into one piece, so a character split between two words comes out
// whole.
std::vector<HeaderPiece> DecodeEncodedWords(std::string_view value, const EncodedWordRules& rules = {});

// ---- encoding -------------------------------------------------------------

// Writes 'bytes' as encoded words of at most 75 characters in 'charset'
// (1 to 63 bytes; a longer one leaves no room for text and nothing is
// written), base64 for 'B' or 'b', else Q, joined by single blanks.
//
// Into out[0, room): a word is begun only while its frame ("=?" charset
// "?B?" "?=") fits; B text that does not fit is cut (a cut padding is left
// out whole), a Q escape is never cut; a word begun is closed when its "?="
// fits.
size_t EncodeWords(std::string_view bytes, std::string_view charset, char encoding, char* out, size_t room);

// Enough room for EncodeWords.
size_t EncodedWordsBound(size_t nBytes, size_t nCharset);

void AppendEncodedWords(std::string& out, std::string_view bytes, std::string_view charset, char encoding);

// Appends Shift_JIS text as "=?ISO-2022-JP?B?...?=" words of at most 75
// characters, each word a whole ISO-2022-JP text of its own (starting in
// ASCII, back in ASCII at its end, never splitting a character), joined by
// 'separator' (a folding "\r\n " in a header, a blank inside a quoted
// parameter). False, with 'out' as it was, when the text does not convert
// (see AppendSjisAsIso2022Jp). An empty text writes nothing.
bool AppendSjisAsIso2022JpWords(std::string& out, std::string_view sjis, std::string_view separator);

}  // namespace Codec
