// POSIX store folders: the folder opened without following a link, its files written, claimed and opened relative to it.
#include "platform/StoreFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace Platform {
namespace {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A name that stays inside the folder: no separator, not "." or "..".
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Writes the bytes as a new temporary file in the folder 'dir'; false, and
// nothing left, on any failure.
bool WriteTemporaryFile(int dir, std::string_view contents, std::string& tempName) {
  static std::atomic<unsigned> s_counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".tarvex-%d-s%u", static_cast<int>(::getpid()) & 0xFFFFFF,
                  s_counter.fetch_add(1) & 0xFFFFFF);
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    tempName = name;
    bool ok = WriteAll(fd, contents);
    // A full disk may show only at the close.
    if (::close(fd) != 0) ok = false;
    if (ok) return true;
    ::unlinkat(dir, name, 0);
    return false;
  }
  return false;
}

enum class Claim { kDone, kTaken, kFailed };

// Gives the temporary file the name 'name' unless something holds it
// already. renameat2 without replacing is one step; where the file system
// does not offer it, a hard link is made under the name (which fails when
// it is taken) and the temporary name removed.
Claim ClaimName(int dir, const std::string& tempName, const std::string& name) {
  if (::renameat2(dir, tempName.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return Claim::kDone;
  if (errno == EEXIST) return Claim::kTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return Claim::kFailed;
  if (::linkat(dir, tempName.c_str(), dir, name.c_str(), 0) == 0) {
    ::unlinkat(dir, tempName.c_str(), 0);
    return Claim::kDone;
  }
  return errno == EEXIST ? Claim::kTaken : Claim::kFailed;
}

}  // namespace

bool CStoreFolder::Open(const std::string& base, std::string_view name) {
  Close();
  const std::string folderName(name);
  if (base.empty() || !IsPlainName(folderName)) return false;
  // The base folder is followed as given; only what is made inside it is
  // held to the rule.
  const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return false;
  ::mkdirat(baseFd, folderName.c_str(), 0755);
  const int fd = ::openat(baseFd, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(baseFd);
  if (fd < 0) return false;
  m_nHandle = fd;
  m_strPath = JoinPath(base, folderName);
  return true;
}

void CStoreFolder::Close() {
  if (!IsOpen()) return;
  ::close(static_cast<int>(m_nHandle));
  m_nHandle = kClosed;
}

std::string CStoreFolder::PathOf(std::string_view fileName) const { return JoinPath(m_strPath, fileName); }

bool CStoreFolder::WriteFile(std::string_view fileName, std::string_view contents) {
  const std::string name(fileName);
  if (!IsOpen() || !IsPlainName(name)) return false;
  const int dir = static_cast<int>(m_nHandle);
  std::string tempName;
  if (!WriteTemporaryFile(dir, contents, tempName)) return false;
  // renameat() replaces a link at the name itself, never what it points
  // to, and a reader sees the old file or the new one, never a mix.
  if (::renameat(dir, tempName.c_str(), dir, name.c_str()) == 0) return true;
  ::unlinkat(dir, tempName.c_str(), 0);
  return false;
}

bool CStoreFolder::WriteNewFile(const std::function<std::string(int)>& nameFor, std::string_view contents,
                                std::string& chosen) {
  chosen.clear();
  if (!IsOpen()) return false;
  const int dir = static_cast<int>(m_nHandle);
  std::string tempName;
  if (!WriteTemporaryFile(dir, contents, tempName)) return false;
  for (int n = 1; n <= kMaxNewFileNames; ++n) {
    const std::string name = nameFor(n);
    if (!IsPlainName(name)) break;
    const Claim claim = ClaimName(dir, tempName, name);
    if (claim == Claim::kDone) {
      chosen = name;
      return true;
    }
    if (claim == Claim::kFailed) break;
  }
  ::unlinkat(dir, tempName.c_str(), 0);
  return false;
}

bool CStoreFolder::OpenForAppend(std::string_view fileName, CAppendFile& file) const {
  file.Close();
  const std::string name(fileName);
  if (!IsOpen() || !IsPlainName(name)) return false;
  // O_NOFOLLOW refuses a link; the status refuses a folder, a pipe or a
  // device; O_NONBLOCK keeps a pipe without a reader from holding the open.
  const int fd = ::openat(static_cast<int>(m_nHandle), name.c_str(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  file.m_nHandle = fd;
  return true;
}

bool CStoreFolder::GetLastWriteTime(std::string_view fileName, int64_t& unixTime) const {
  const std::string name(fileName);
  struct stat st {};
  if (!IsOpen() || !IsPlainName(name) || ::fstatat(static_cast<int>(m_nHandle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  unixTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

bool CStoreFolder::RemoveFile(std::string_view fileName) const {
  const std::string name(fileName);
  return IsOpen() && IsPlainName(name) && ::unlinkat(static_cast<int>(m_nHandle), name.c_str(), 0) == 0;
}

}  // namespace Platform
