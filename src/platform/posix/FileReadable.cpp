// POSIX CanReadFile: a regular file opened without blocking, whose first byte (or end) can be read.
#include "platform/FileReadable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

bool CanReadFile(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer cannot stop the caller;
  // only a regular file has an end to read to (a FIFO, a device such as
  // /dev/zero or a folder does not count as readable).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  char byte;
  ssize_t n;
  do {
    n = ::pread(fd, &byte, 1, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n >= 0;
}

}  // namespace Platform
