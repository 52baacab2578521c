// Conversion between Shift_JIS (code page 932) and ISO-2022-JP (RFC 1468,
// with the JIS X 0201 katakana set), by the JIS X 0208 <-> Shift_JIS
// arithmetic, so that the NEC and IBM rows that code page 932 carries in
// ISO-2022-JP survive both ways.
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

// Appends the Shift_JIS of ISO-2022-JP text. ESC $ B and ESC $ @ enter
// double-byte mode, ESC ( B and ESC ( J single-byte mode, ESC ( I katakana
// mode; any other byte of single-byte mode is copied. The end reports a
// lone last byte (kTruncated) or an invalid pair (kMalformed) in
// double-byte mode.
DecodeEnd AppendIso2022JpAsSjis(std::string& out, std::string_view in, const Iso2022JpReading& reading = {});

// Appends the ISO-2022-JP of Shift_JIS text, returning to single-byte mode
// (ESC ( J) before every single byte after a double-byte run and at the end.
// A pair outside the JIS X 0208 square ends the text there. False, with
// 'out' as it was, when a lead byte lacks a valid trail byte anywhere in the
// text.
bool AppendSjisAsIso2022Jp(std::string& out, std::string_view in);

}  // namespace Codec
