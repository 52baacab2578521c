// A call from a Unicode host: a W export runs the export it stands for
// inside one, so that texts keep what code page 932 lacks (as escapes, see
// common/Cp932Escapes.h) all the way to the W export's UTF-16 result. Paths
// may hold escapes in any call (a base folder a Unicode host set); a result
// for a code page 932 host has them as "〓".
#pragma once

#include <string_view>

#include "platform/CharsetConversion.h"

class CUnicodeCall {
 public:
  CUnicodeCall();
  ~CUnicodeCall();
  CUnicodeCall(const CUnicodeCall&) = delete;
  CUnicodeCall& operator=(const CUnicodeCall&) = delete;
  // Whether this thread runs inside one.
  static bool Active();

 private:
  bool m_bWasActive;
  Platform::CKeepUnmappable m_keep;
};

// A result that may hold escapes, as the host string the caller takes: as
// it is inside a Unicode call (its W export converts it), else with "〓"
// for each escape.
char* LibraryTextResult(std::string_view text);
