// Content types by file extension, from the system's media-type table
// (/etc/mime.types: lines of a type followed by its extensions; "#" starts
// a comment).
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// The content type listed for 'extension' (without its dot, compared
// ignoring ASCII case). False, with 'contentType' unchanged, when the
// table has no entry or cannot be read.
bool LookUpContentType(std::string_view extension, std::string& contentType);
// Reads another table instead of /etc/mime.types (empty: the default).
void SetMimeTypesPathForTesting(const std::string& path);

}  // namespace Platform
