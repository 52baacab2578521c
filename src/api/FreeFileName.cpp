// Finding a file name that is still free in a folder.
#include "api/FreeFileName.h"

#include "platform/FileSystem.h"

namespace Retrieval {

std::string FreePath(const std::string& folder, const std::string& name) {
  std::string path = Platform::JoinPath(folder, name);
  if (!Platform::FileExists(path)) return path;
  const size_t dot = name.rfind('.');
  const size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  for (int n = 2;; ++n) {
    path = Platform::JoinPath(folder, name.substr(0, split) + " (" + std::to_string(n) + ")" + name.substr(split));
    if (!Platform::FileExists(path)) return path;
  }
}


}  // namespace Retrieval
