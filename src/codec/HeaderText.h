// Header text as Shift_JIS (code page 932): encoded words and RFC 2231
// values decoded and converted from their charset, so that a subject or a
// file name reads as the sender wrote it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/Rfc2231.h"

namespace Codec {

// Appends bytes in 'charset' (ISO-2022-JP, UTF-8, Shift_JIS and its
// aliases, US-ASCII; any other label: the bytes as they are) as Shift_JIS.
// A character code page 932 lacks becomes 'replacement'.
void AppendCharsetAsSjis(std::string& out, std::string_view bytes, std::string_view charset, char replacement);

// A header value (a Subject) as Shift_JIS: folding line breaks removed,
// encoded words decoded (leniently, as the MIME parser reads them) and
// converted, plain text holding ISO-2022-JP escapes converted, any other
// plain text left as it is.
std::string HeaderValueAsSjis(std::string_view value, char replacement = '_');

// A folded header value on one line: its CR and LF bytes removed, the
// blanks that follow them kept (RFC 5322 unfolding).
std::string UnfoldHeaderValue(std::string_view value);

// The parameters of a structured field value ("type/sub; a=b; c="d""):
// names and values (blanks and line breaks around "=" skipped) (quotes removed; a quoted value ends at the next quote,
// as a raw Shift_JIS value holds 0x5C as a trail byte) in order.
// The views point into 'value'.
std::vector<MimeParam> SplitParameters(std::string_view value);

// Parameter 'name' of a field value (unfolded first) as Shift_JIS: the RFC 2231 forms
// (converted from their charset), else the plain value, read as header
// text (an encoded word in it decoded). False when there is none.
bool FindParameterAsSjis(std::string_view value, std::string_view name, std::string& out);

}  // namespace Codec
