// The Windows form of tests/support/TempDir.cpp: the folder under the
// user's temporary folder, the base folder set in the process environment
// (where the library reads it with GetEnvironmentVariableW).
#include "support/TempDir.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// A null 'value' removes the variable from both environments: _putenv does so for an assignment
// with nothing after the "=", SetEnvironmentVariableA for a null pointer.
void SetVariable(const char* name, const std::string* value) {
  // Both environments: the C runtime's (getenv) and the process's.
  const std::string assignment = std::string(name) + "=" + (value ? *value : std::string());
  _putenv(assignment.c_str());
  ::SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}

}  // namespace

std::string MakeTempFolder(const std::string& name, const std::string& who) {
  char base[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathA(sizeof base, base);
  // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so only a
  // length up to MAX_PATH describes text in 'base'.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error(who + ": mkdtemp failed");
  std::string folder(base, n);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char suffix[16];
    // The mask keeps 24 bits, so the suffix is always six hex digits; adding 'attempt' moves on to
    // another name after a collision. Any error other than a name already taken ends the loop at
    // once.
    std::snprintf(suffix, sizeof suffix, "%06lx",
                  static_cast<unsigned long>((::GetTickCount() * 2654435761u + ::GetCurrentProcessId() + attempt) & 0xFFFFFF));
    const std::string path = folder + "\\tarvex-" + name + "-" + suffix;
    if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error(who + ": mkdtemp failed");
}

CTempDir::CTempDir(bool bMakeBaseFolder) : m_bBaseFolder(bMakeBaseFolder) {
  m_strPath = MakeTempFolder("test", "CTempDir");
  if (m_bBaseFolder) {
    // The old value is copied before SetVariable, which may invalidate the pointer from getenv.
    // The flag keeps an unset variable apart from an empty one for the destructor.
    const char* old = std::getenv("TARVEX_HOME");
    m_bHadOldHome = old != nullptr;
    if (old) m_strOldHome = old;
    SetVariable("TARVEX_HOME", &m_strPath);
  }
}

CTempDir::~CTempDir() {
  if (m_bBaseFolder) SetVariable("TARVEX_HOME", m_bHadOldHome ? &m_strOldHome : nullptr);
  std::error_code ec;
  std::filesystem::remove_all(m_strPath, ec);
}

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
