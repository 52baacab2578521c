// SplitCommandLine: blanks separate, '...' is literal, "..." takes backslash escapes; no shell involved.
#include "common/CommandLine.h"

namespace Common {

bool SplitCommandLine(std::string_view line, std::vector<std::string>& arguments) {
  arguments.clear();
  std::string current;
  // Kept apart from current being empty, so that '' or "" still yields an empty argument.
  bool bInArgument = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      if (bInArgument) arguments.push_back(std::move(current));
      current.clear();
      bInArgument = false;
      ++i;
      continue;
    }
    bInArgument = true;
    if (c == '\'') {
      const size_t close = line.find('\'', i + 1);
      // Arguments split off before the error stay in the vector, so a caller must go by the
      // result.
      if (close == std::string_view::npos) return false;
      current.append(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        const char d = line[i];
        if (d == '"') {
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          current.push_back(line[i + 1]);
          i += 2;
        } else {
          current.push_back(d);
          ++i;
        }
      }
    } else if (c == '\\') {
      if (i + 1 >= line.size()) return false;
      current.push_back(line[i + 1]);
      i += 2;
    } else {
      current.push_back(c);
      ++i;
    }
  }
  if (bInArgument) arguments.push_back(std::move(current));
  return true;
}

}  // namespace Common
