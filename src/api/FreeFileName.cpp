// The names a file takes in turn: the name itself, then " (n)" before its extension.
#include "api/FreeFileName.h"

namespace Retrieval {

std::string NumberedFileName(const std::string& name, int n) {
  if (n <= 1) return name;
  const size_t dot = name.rfind('.');
  const size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, split) + " (" + std::to_string(n) + ")" + name.substr(split);
}

}  // namespace Retrieval
