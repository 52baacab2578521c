// Conversion between Shift_JIS (code page 932) and ISO-2022-JP (RFC 1468).
// Reading uses the JIS X 0208 <-> Shift_JIS arithmetic, so that every code
// another Tarvex wrote comes back as it was; writing gives what WHATWG
// readers (browsers, mail readers built on them) decode to the same text.
#pragma once

#include <string>
#include <string_view>

#include "codec/DecodeEnd.h"

namespace Codec {

struct Iso2022JpReading {
  // SO starts half-width katakana (until SI); off, SO and SI both return to
  // single-byte mode.
  bool bShiftOutIsKatakana = false;
  // An invalid double-byte pair ends the text just before it, and a lone
  // last byte in double-byte mode is dropped. Off (for display), such a byte
  // is passed on as it is and the reading goes on.
  bool bDamageEndsText = true;
};

// Appends the Shift_JIS of ISO-2022-JP text. ESC $ B and ESC $ @ (also as
// ESC $ ( B / @) and the JIS X 0213 plane 1 sets ESC $ ( O / Q enter
// double-byte mode, read by the JIS X 0208 codes; ESC ( B and ESC ( J
// single-byte mode, ESC ( I katakana mode; any other escape sequence is
// copied and so is the text after it, up to the next known one; any other
// byte of single-byte mode is copied. The end reports a
// lone last byte (kTruncated) or an invalid pair (kMalformed) in
// double-byte mode.
DecodeEnd AppendIso2022JpAsSjis(std::string& out, std::string_view in, const Iso2022JpReading& reading = {});

// The same conversion written at 'out', which has room for in.size() bytes
// (the Shift_JIS is never longer than its source); 'written' tells how many
// it took. 'out' may be in.data() or lie before it in the same buffer: no
// prefix of the output is longer than the input it came from, so the
// writing never overtakes the reading.
DecodeEnd WriteIso2022JpAsSjis(char* out, std::string_view in, size_t& written,
                               const Iso2022JpReading& reading = {});

// Appends the ISO-2022-JP of Shift_JIS text as the WHATWG encoder writes
// the same characters: ASCII, JIS X 0208 after ESC $ B, back to ASCII with
// ESC ( B before an ASCII byte and at the end; half-width katakana as their
// full-width forms; a character with several codes (the IBM extensions, the
// NEC row 13 duplicates of row 2) as its first JIS X 0208 code. False, with
// 'out' as it was, for anything else: a lone or invalid lead byte, a byte or
// pair that is no character, the user-defined area, and ESC, SO and SI,
// which would switch the reader's mode.
bool AppendSjisAsIso2022Jp(std::string& out, std::string_view in);

}  // namespace Codec
