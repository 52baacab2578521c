// The parts of the file system interface that are the same on every system.
#include "platform/FileSystem.h"

#include "common/Cp932.h"

namespace Platform {

bool FileExists(const std::string& path) {
  FileStatus status;
  return GetFileStatus(path, status);
}

bool GetLastWriteTime(const std::string& path, int64_t& unixTime) {
  FileStatus status;
  if (!GetFileStatus(path, status)) return false;
  unixTime = status.nLastWrite;
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (UsesWindowsFileNames()) {
    // Either separator ends a Windows folder, but a final 0x5C byte may be
    // the second half of a CP932 character ("表" is 0x95 0x5C).
    if (!path.empty() && Common::Cp932AfterLastOf(path, "\\/") != path.size()) path += '\\';
  } else if (!path.empty() && path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

}  // namespace Platform
