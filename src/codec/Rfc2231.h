// RFC 2231 parameter values: the extended form name*=charset'language'%xx
// and continuations name*0=, name*1*=, ...
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "codec/DecodeEnd.h"

namespace Codec {

// One parameter of a header field as the field's reader found it, the
// value without its quotes.
struct MimeParam {
  std::string_view name;
  std::string_view value;
};

struct Rfc2231Value {
  std::string strBytes;     // still in the charset
  std::string strCharset;   // empty when the value named none
  std::string strLanguage;
  DecodeEnd end = DecodeEnd::kComplete;
};

// Percent-decodes an extended value "charset'language'text" (or, with
// bHasCharset off, a later extended section: "text" alone), appending to
// value.strBytes. A "%" not followed by two hex digits is kept as it is
// (kMalformed), and so is a first section without its two "'".
void AppendExtendedValue(Rfc2231Value& value, std::string_view text, bool bHasCharset);

// The value of parameter 'name' (names compare ignoring case): its sections
// name*0, name*1, ... joined in number order up to the first number missing
// (extended sections, "name*N*", percent-decoded; the charset from section
// 0), else the extended name*, else the plain name. False when the
// parameter is not there in any form.
bool FindRfc2231Value(std::span<const MimeParam> params, std::string_view name, Rfc2231Value& value);

// Appends parameter 'name' with a UTF-8 value in the extended form, each
// piece after ";" and a folding "\r\n\t": name*=UTF-8''%XX... when it fits
// a short line, else as sections name*0*=UTF-8''..., name*1*=... of at most
// about 60 characters, never splitting a percent escape.
void AppendExtendedParameter(std::string& out, std::string_view name, std::string_view utf8);

}  // namespace Codec
