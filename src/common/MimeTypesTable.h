// The media-type table in the mime.types format: lines of a content type
// followed by its extensions, separated by blanks; "#" starts a comment.
#pragma once

#include <string>
#include <string_view>

namespace Common {

// The content type the table lists for 'extension' (without its dot,
// compared ignoring ASCII case); the first line that lists it wins. False,
// with 'contentType' unchanged, when no line lists it or it is empty.
bool FindContentType(std::string_view table, std::string_view extension, std::string& contentType);

}  // namespace Common
