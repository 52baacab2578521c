// Command lines as the phone book stores them, split into the arguments of
// a program that is started without a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Common {

// Splits a command line into arguments. Blanks (space, tab) separate
// arguments; inside '...' every byte is literal; inside "..." a backslash
// escapes only '"' and '\'; outside quotes a backslash takes the next byte
// literally. Quotes may join parts of one argument (a"b c"d is one). False
// for an unclosed quote or a trailing lone backslash.
bool SplitCommandLine(std::string_view commandLine, std::vector<std::string>& arguments);

}  // namespace Common
