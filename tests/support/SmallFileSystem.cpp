/*
 * Mounts a tmpfs of limited size inside its own temporary folder and can use up its space. A
 * failed mount is only recorded, so callers must ask IsMounted first.
 */
#include "support/SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

CSmallFileSystem::CSmallFileSystem(size_t nBytes) : m_strPath(m_dir.File("small")) {
  ::mkdir(m_strPath.c_str(), 0755);
  const std::string options = "size=" + std::to_string(nBytes) + ",mode=0755";
  m_bMounted = ::mount("tarvex-test", m_strPath.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

CSmallFileSystem::~CSmallFileSystem() {
  // Detaching works even while files are open, and happens before m_dir is destroyed.
  if (m_bMounted) ::umount2(m_strPath.c_str(), MNT_DETACH);
}

void CSmallFileSystem::FillUp(const std::string& name) const {
  const int fd = ::open(File(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes take what whole blocks left over.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}
