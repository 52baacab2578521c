// Whether a file can be opened and read, without reading it whole.
#pragma once

#include <string>

namespace Platform {

// True when 'path' is a file that opens for reading and yields its first
// byte (or an immediate end of file).
bool CanReadFile(const std::string& path);

}  // namespace Platform
