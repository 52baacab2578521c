// HTML bodies read as plain text, for a message that has no plain one.
#pragma once

#include <string_view>

#include "platform/CharsetConversion.h"

namespace MessageContents {

// HTML as text: tags removed, block elements as line breaks (CR LF),
// what the head, a title, a script or a style holds left out (a head ends
// at its closing tag or at the body), entities decoded (a character code page 932
// lacks counts in 'out').
void AppendHtmlAsText(Platform::Cp932Conversion& out, std::string_view html);

}  // namespace MessageContents
