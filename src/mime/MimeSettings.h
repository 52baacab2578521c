// The two settings of the coding environment, read by the field coders.
// The library never changes them: no default charset, no line folding.
#pragma once

#include <string>

// The charset used for encoding a field that has none of its own.
const std::string& MimeDefaultCharset();
// On: decoded values are unfolded and long encoded lines are folded.
bool MimeFoldLines();
