/*
 * Tests readability by opening the path, ruling out folders and reading one byte.
 */
#include "platform/FileReadable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

bool CanReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Opening alone does not prove that reads work, so one byte is tried; n is 0 for an empty file,
  // which still counts as readable.
  char byte;
  ssize_t n;
  do {
    n = ::pread(fd, &byte, 1, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n >= 0;
}

}  // namespace Platform
