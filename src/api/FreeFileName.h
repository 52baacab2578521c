// A name for a new file in a folder that takes nothing already there.
#pragma once

#include <string>

namespace Retrieval {

// "name.ext" when nothing of that name is in the folder, else the first
// free "name (2).ext", "name (3).ext", ...
std::string FreePath(const std::string& folder, const std::string& name);

}  // namespace Retrieval
