// Content types by file extension, from the system's media-type table (on
// POSIX systems /etc/mime.types, in the format of common/MimeTypesTable.h;
// on Windows the "Content Type" values of HKEY_CLASSES_ROOT\.<extension>).
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// The content type listed for 'extension' (without its dot, compared
// ignoring ASCII case). False, with 'contentType' unchanged, when the
// table has no entry or cannot be read.
bool LookUpContentType(std::string_view extension, std::string& contentType);
// Reads another table file instead of the system's (empty: the default).
void SetMimeTypesPathForTesting(const std::string& path);

}  // namespace Platform
