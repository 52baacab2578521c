// <windows.h> comes first: "GetComputerName" is one of its macros, undone
// before the header that declares Platform::GetComputerName.
#include "platform/win32/WindowsApi.h"
#undef GetComputerName

#include "platform/HostPaths.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "common/Cp932.h"
#include "platform/FileSystem.h"

namespace Platform {

namespace {

// Without the separators at its end, but a drive's root keeps its own
// ("C:\"), and "\" alone stays.
void TrimSeparators(std::string& folder) {
  while (folder.size() > 1) {
    const size_t rest = Common::Cp932AfterLastOf(folder, "\\/");
    if (rest != folder.size()) break;                         // not a separator at the end
    if (folder.size() == 3 && folder[1] == ':') break;        // "C:\"
    folder.pop_back();
  }
}

// A folder named by TARVEX_HOME that does not exist yet is made, with its
// parents, so that the first save does not fail for want of it. Separators
// are found on character boundaries: a trail byte 0x5C is no "\".
void CreateMissingFolders(const std::string& path) {
  for (size_t pos = 0; pos < path.size(); pos += Common::Cp932CharLength(path, pos)) {
    const bool separator = path[pos] == '\\' || path[pos] == '/';
    if (separator && pos > 0 && path[pos - 1] != ':') CreateFolder(path.substr(0, pos));
  }
  CreateFolder(path);
}

std::mutex g_baseFolderMutex;
std::string g_strBaseFolder;  // set by the host; empty: none

}  // namespace

bool SetBaseFolder(const std::string& folder) {
  std::string absolute;
  if (!folder.empty()) {
    const std::wstring wide = WidePath(folder);
    // The size with the terminator, then the path without it.
    std::wstring full(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty()) return false;
    const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    absolute = WideToLibraryText(full);
    TrimSeparators(absolute);
    CreateMissingFolders(absolute);
    const DWORD attributes = ::GetFileAttributesW(WidePath(absolute).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  }
  const std::lock_guard<std::mutex> lock(g_baseFolderMutex);
  g_strBaseFolder = absolute;
  return true;
}

bool GetHostExecutablePath(std::string& path) {
  path.clear();
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return false;
    if (n < buffer.size()) {
      path = WideToLibraryText(std::wstring_view(buffer.data(), n));
      return true;
    }
    // Cut off: the buffer was too small.
    if (buffer.size() >= 32768) return false;
    buffer.resize(buffer.size() * 2);
  }
}

bool GetBaseFolder(std::string& folder) {
  folder.clear();
  {
    const std::lock_guard<std::mutex> lock(g_baseFolderMutex);
    folder = g_strBaseFolder;
  }
  std::string home;
  if (!folder.empty()) {
    // Made again when it was removed meanwhile, as TARVEX_HOME's is.
    CreateMissingFolders(folder);
  } else if (GetEnvironmentPath(L"TARVEX_HOME", home) && !home.empty()) {
    folder = home;
    CreateMissingFolders(folder);
  } else {
    std::string exe;
    if (!GetHostExecutablePath(exe)) return false;
    const size_t rest = Common::Cp932AfterLastOf(exe, "\\/");
    if (rest == 0) return false;
    folder = exe.substr(0, rest);
  }
  TrimSeparators(folder);
  return !folder.empty();
}

std::string GetComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!::GetComputerNameA(name, &size) || size == 0) return "localhost";
  return std::string(name, size);
}

void DebugOutput(const std::string& text) {
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  ::OutputDebugStringA(line.c_str());
  // TARVEX_DEBUG copies the lines to stderr, as on other systems.
  std::string debug;
  if (GetEnvironmentText(L"TARVEX_DEBUG", debug) && !debug.empty()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace Platform
