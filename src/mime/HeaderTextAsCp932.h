// Header text (a subject, a file name) as the code page 932 the host reads.
#pragma once

#include <string_view>

#include "platform/CharsetConversion.h"

namespace MessageContents {

// A header value (a subject, a file name) as code page 932: encoded words
// decoded and converted from their charsets; plain text holding escapes
// read as ISO-2022-JP, valid non-ASCII UTF-8 as UTF-8, anything else as
// raw Shift_JIS, a byte that starts none of its characters (or one of the
// user-defined area) as "〓", counted.
Platform::Cp932Conversion HeaderTextAsCp932(std::string_view value);

}  // namespace MessageContents
