// The parts of the file system interface that are the same on every system.
#include "platform/FileSystem.h"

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
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace Platform
