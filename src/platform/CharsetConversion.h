// Body and header text in a MIME charset, turned into the code page 932
// text the host reads. Japanese charsets (ISO-2022-JP, Shift_JIS and its
// aliases) are read by the codec; every other charset goes through the
// system's converter to Unicode first, and Unicode becomes code page 932 by
// the WHATWG mapping (the system converters disagree with Windows on the
// wave dash, the fullwidth tilde and the minus sign).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "codec/WhatwgEncodings.h"

namespace Platform {

// Converts 'bytes' in 'charset' (a MIME label, compared ignoring case) to
// UTF-8, appending to 'utf8'. A byte sequence that is invalid in the charset
// becomes U+FFFD. False, with 'utf8' as it was, when the system has no
// converter for the label.
bool AppendCharsetAsUtf8(std::string& utf8, std::string_view bytes, std::string_view charset);

// The same for an encoding of the WHATWG table that the system converts
// (iconv on POSIX, a code page on Windows); false when it has no converter
// for it.
bool AppendEncodingAsUtf8(std::string& utf8, std::string_view bytes, Codec::TextEncoding encoding);

struct Cp932Conversion {
  std::string strText;
  // Characters code page 932 cannot hold (and invalid sequences), each
  // written as the geta mark U+3013.
  size_t nUnmappable = 0;
  // False when the label is not known: the bytes were then read as a body
  // without a charset is.
  bool bKnownCharset = true;
};

// 'bytes' in 'charset' as code page 932. The label is read by the WHATWG
// Encoding Standard's table. An empty label (a body that names no charset),
// US-ASCII and a label nobody knows: valid UTF-8 with 8-bit bytes as UTF-8,
// anything else as ISO-2022-JP, which passes ASCII and raw Shift_JIS
// through as they are. Under an ISO-2022-JP label, 8-bit bytes without an
// escape that are valid EUC-JP are read as EUC-JP.
Cp932Conversion ConvertCharsetToCp932(std::string_view bytes, std::string_view charset);

// UTF-8 as code page 932, counting what cannot be held.
void AppendUtf8AsCp932Counting(Cp932Conversion& out, std::string_view utf8);

// While one lives on this thread (a call from a Unicode host), a character
// code page 932 lacks is kept as its escape (common/Cp932Escapes.h) by the
// conversions above instead of becoming a counted geta mark: the host gets
// the character back.
class CKeepUnmappable {
 public:
  CKeepUnmappable();
  ~CKeepUnmappable();
  CKeepUnmappable(const CKeepUnmappable&) = delete;
  CKeepUnmappable& operator=(const CKeepUnmappable&) = delete;
  static bool Active();

 private:
  bool m_bWasActive;
};

}  // namespace Platform
