// Conversion between Shift_JIS (code page 932) and ISO-2022-JP. Both read
// the source up to its first NUL byte.
#pragma once

#include <string>
#include <string_view>

// ISO-2022-JP to Shift_JIS. Always succeeds (1) and replaces `out`. Damaged
// input shortens the result: an invalid double-byte pair ends it just before
// the pair, a lone last byte in double-byte mode is dropped.
int Iso2022JpToSjis(std::string_view src, std::string& out);

// Shift_JIS to ISO-2022-JP. Returns 1 and replaces `out`; returns 0 and
// leaves `out` as it was when a lead byte lacks a valid trail byte.
int SjisToIso2022Jp(std::string_view src, std::string& out);
