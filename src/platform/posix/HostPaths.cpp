#include "platform/HostPaths.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace Platform {

bool GetHostExecutablePath(std::string& path) {
  path.clear();
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      path.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool GetBaseFolder(std::string& folder) {
  folder.clear();
  const char* home = std::getenv("TARVEX_HOME");
  if (home != nullptr && *home != '\0') {
    folder = home;
  } else {
    std::string exe;
    if (!GetHostExecutablePath(exe)) return false;
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return false;
    folder = exe.substr(0, slash);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) folder = "/";
  return true;
}

std::string GetComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

void DebugOutput(const std::string& text) {
  const char* debug = std::getenv("TARVEX_DEBUG");
  if (debug == nullptr || *debug == '\0') return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace Platform
