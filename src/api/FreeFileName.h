// The names a file takes in turn when earlier ones are in use: "name.ext",
// "name (2).ext", "name (3).ext", ...
#pragma once

#include <string>

namespace Retrieval {

// The n-th name (1 = the name itself), the number before the extension
// (the last "." and what follows; a name that only starts with "." has
// none).
std::string NumberedFileName(const std::string& name, int n);

}  // namespace Retrieval
