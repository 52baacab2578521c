/*
 * Makes uniquely named folders and, through CTempDir, can point TARVEX_HOME at one and put the old
 * value back before the folder is deleted. The variable belongs to the whole process, so nested
 * objects must end in reverse order.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string MakeTempFolder(const std::string& name, const std::string& who) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvex-" + name + "-XXXXXX";
  // mkdtemp replaces the six X's in place.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(who + ": mkdtemp failed");
  return pattern;
}

CTempDir::CTempDir(bool bMakeBaseFolder) : m_bBaseFolder(bMakeBaseFolder) {
  m_strPath = MakeTempFolder("test", "CTempDir");
  if (m_bBaseFolder) {
    const char* old = std::getenv("TARVEX_HOME");
    // Tells an unset variable from an empty one, which are restored differently.
    m_bHadOldHome = old != nullptr;
    if (old) m_strOldHome = old;
    setenv("TARVEX_HOME", m_strPath.c_str(), 1);
  }
}

CTempDir::~CTempDir() {
  if (m_bBaseFolder) {
    if (m_bHadOldHome) {
      setenv("TARVEX_HOME", m_strOldHome.c_str(), 1);
    } else {
      unsetenv("TARVEX_HOME");
    }
  }
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_strPath, ec);
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
