// POSIX host paths: the executable from /proc/self/exe, the base folder ($TARVEX_HOME), the computer name.
#include "platform/HostPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

// A folder named by the host that is not there yet is made, with the
// folders above it, so that the first save into it works. Failures show
// later, when a file cannot be written there.
void CreateMissingFolders(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return;
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    if (!prefix.empty() && ::stat(prefix.c_str(), &info) != 0) ::mkdir(prefix.c_str(), 0777);
    if (slash == std::string::npos) break;
  }
}

std::mutex g_baseFolderMutex;
std::string g_strBaseFolder;  // set by the host; empty: none

void TrimSlashes(std::string& folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
}

}  // namespace

bool SetBaseFolder(const std::string& folder) {
  std::string absolute = folder;
  if (!absolute.empty() && absolute[0] != '/') {
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return false;
      cwd.resize(cwd.size() * 2);
    }
    absolute = std::string(cwd.data()) + "/" + absolute;
  }
  TrimSlashes(absolute);
  if (!absolute.empty()) {
    CreateMissingFolders(absolute);
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  }
  const std::lock_guard<std::mutex> lock(g_baseFolderMutex);
  g_strBaseFolder = absolute;
  return true;
}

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
  {
    const std::lock_guard<std::mutex> lock(g_baseFolderMutex);
    folder = g_strBaseFolder;
  }
  const char* home = std::getenv("TARVEX_HOME");
  if (!folder.empty()) {
    // Made again when it was removed meanwhile, as TARVEX_HOME's is.
    CreateMissingFolders(folder);
  } else if (home != nullptr && *home != '\0') {
    folder = home;
    CreateMissingFolders(folder);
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
