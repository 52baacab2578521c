// POSIX files: whole writes by a temporary file renamed over the target, appends that refuse links and FIFOs.
#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Closes 'fd'; false when the close reports an error (on some file systems
// that is where a full disk shows).
bool CloseChecked(int fd) { return ::close(fd) == 0; }

// The folder part of 'path' with its separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new file under a name no other file has in 'folder'; -1 when
// none can be made.
int CreateTemporaryFile(const std::string& folder, std::string& tempPath) {
  static std::atomic<unsigned> s_counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".tarvex-%d-%u", static_cast<int>(::getpid()) & 0xFFFFFF,
                  s_counter.fetch_add(1) & 0xFFFFFF);
    tempPath = folder + name;
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetFileStatus(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  status.nSize = static_cast<uint64_t>(st.st_size);
  status.nLastWrite = static_cast<int64_t>(st.st_mtim.tv_sec);
  status.bRegular = S_ISREG(st.st_mode);
  status.bDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    contents.reserve(static_cast<size_t>(st.st_size));
  } else if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      contents.clear();
      return false;
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view contents) {
  if (path.empty() || path.back() == '/') return false;
  std::string tempPath;
  const int fd = CreateTemporaryFile(FolderOf(path), tempPath);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, contents);
  if (!CloseChecked(fd)) ok = false;
  // rename() replaces a link at 'path' itself, never what it points to.
  if (ok && ::rename(tempPath.c_str(), path.c_str()) == 0) return true;
  ::unlink(tempPath.c_str());
  return false;
}

namespace {

// O_NOFOLLOW refuses a link; the status refuses a folder, a pipe or a device.
// O_NONBLOCK keeps a named pipe without a reader from holding the open
// forever (it has no effect on the writes to a regular file).
int OpenForAppend(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view contents) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, contents);
  if (!CloseChecked(fd)) ok = false;
  return ok;
}

bool CAppendFile::Open(const std::string& path) {
  Close();
  const int fd = OpenForAppend(path);
  if (fd < 0) return false;
  m_nHandle = fd;
  return true;
}

bool CAppendFile::Append(std::string_view contents) {
  return IsOpen() && WriteAll(static_cast<int>(m_nHandle), contents);
}

bool CAppendFile::IsDeleted() const {
  struct stat st {};
  return IsOpen() && ::fstat(static_cast<int>(m_nHandle), &st) == 0 && st.st_nlink == 0;
}

void CAppendFile::Close() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(m_nHandle));
  m_nHandle = kClosed;
}

bool CReadFile::Open(const std::string& path, uint64_t& nSize) {
  Close();
  nSize = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  nSize = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  m_nHandle = fd;
  return true;
}

int64_t CReadFile::Read(char* buffer, size_t count) {
  if (!IsOpen()) return -1;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(m_nHandle), buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

void CReadFile::Close() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(m_nHandle));
  m_nHandle = kClosed;
}

bool UsesWindowsFileNames() { return false; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace Platform
