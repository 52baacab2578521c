// Comparisons for the plain-ASCII keys of the configuration files the
// platform reads (phone book keys, content type extensions). Bytes outside
// A-Z compare as they are.
#pragma once

#include <string_view>

namespace Common {

// Whole strings equal, ignoring the case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace Common
