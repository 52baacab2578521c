// A file system of a few hundred KiB, mounted by the test (tmpfs; needs
// root, as the test machines run): the way to make a full disk on demand.
// Tests skip when it cannot be mounted.
#pragma once

#include <cstddef>
#include <string>

#include "support/TempDir.h"

class CSmallFileSystem {
 public:
  explicit CSmallFileSystem(size_t nBytes = 256 * 1024);
  ~CSmallFileSystem();
  CSmallFileSystem(const CSmallFileSystem&) = delete;
  CSmallFileSystem& operator=(const CSmallFileSystem&) = delete;

  bool IsMounted() const { return m_bMounted; }
  // The mount point.
  const std::string& Path() const { return m_strPath; }
  std::string File(const std::string& name) const { return m_strPath + "/" + name; }
  // Fills the file system up to its last few bytes with the file 'name'.
  void FillUp(const std::string& name) const;

 private:
  CTempDir m_dir;
  std::string m_strPath;
  bool m_bMounted = false;
};
