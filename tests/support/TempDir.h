// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test. Optionally made the base folder
// ($TARVEX_HOME) for the test's duration.
#pragma once

#include <string>

class CTempDir {
 public:
  explicit CTempDir(bool bMakeBaseFolder = false);
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  const std::string& Path() const { return m_strPath; }
  std::string File(const std::string& name) const { return m_strPath + "/" + name; }

 private:
  std::string m_strPath;
  bool m_bBaseFolder;
  std::string m_strOldHome;
  bool m_bHadOldHome = false;
};

// A fresh folder "tarvex-NAME-XXXXXX" under $TMPDIR (or /tmp), left for the
// caller to remove. Throws std::runtime_error "WHO: mkdtemp failed" when it
// cannot be made.
std::string MakeTempFolder(const std::string& name, const std::string& who);

// Reads a whole file ("" when missing).
std::string ReadFileOrEmpty(const std::string& path);
