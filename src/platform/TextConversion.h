// The texts that other programs write, turned into the code page 932 text
// of the status lines.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Converts a line another program wrote (in the system's encoding for
// program output: UTF-8 on POSIX systems, the ANSI code page on Windows) to
// code page 932; a character without a CP932 form becomes "?". Text that
// is plain ASCII, or not valid in the system's encoding, is returned as it
// is.
std::string ProgramTextToCp932(std::string_view text);

}  // namespace Platform
