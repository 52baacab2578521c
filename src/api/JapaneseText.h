// The library's Japanese text conversions: Shift_JIS (code page 932) to and
// from ISO-2022-JP, as the exports use them. Both read the source up to its
// first NUL byte; the converters themselves are codec/Iso2022Jp.h.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "codec/Iso2022Jp.h"

namespace JapaneseTextDetail {

inline std::string_view UpToNul(std::string_view src) {
  const void* nul = std::memchr(src.data(), 0, src.size());
  if (nul == nullptr) return src;
  return src.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - src.data()));
}

}  // namespace JapaneseTextDetail

// ISO-2022-JP to Shift_JIS. Always succeeds (1) and replaces `out`. Damaged
// input shortens the result: an invalid double-byte pair ends it just before
// the pair, a lone last byte in double-byte mode is dropped.
inline int Iso2022JpToSjis(std::string_view src, std::string& out) {
  std::string result;
  Codec::AppendIso2022JpAsSjis(result, JapaneseTextDetail::UpToNul(src));
  out = std::move(result);
  return 1;
}

// Shift_JIS to ISO-2022-JP as WHATWG readers decode it. Returns 1 and
// replaces `out`; returns 0 and leaves `out` as it was for anything that
// cannot be sent without loss (a lone or invalid lead byte, the
// user-defined area, ESC/SO/SI; see Codec::AppendSjisAsIso2022Jp).
inline int SjisToIso2022Jp(std::string_view src, std::string& out) {
  std::string result;
  if (!Codec::AppendSjisAsIso2022Jp(result, JapaneseTextDetail::UpToNul(src))) return 0;
  out = std::move(result);
  return 1;
}
