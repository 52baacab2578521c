// Win32 store folders: the folder refused when it is a reparse point and held against being moved, new names claimed by moves that never replace.
#include "platform/StoreFolder.h"

#include "platform/FileSystem.h"
#include "platform/win32/FileWrites.h"
#include "platform/win32/WindowsApi.h"

namespace Platform {
namespace {

// A name that stays inside the folder: not "." or "..", no "/" or ":"
// (neither is ever the second byte of a CP932 character; a 0x5C byte may
// be, so "\\" is left to the stored-name rule, which reads characters).
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/:\0", 3)) == std::string_view::npos;
}

}  // namespace

bool CStoreFolder::Open(const std::string& base, std::string_view name) {
  Close();
  if (base.empty() || !IsPlainName(name)) return false;
  const std::string path = JoinPath(base, name);
  CreateFolder(path);
  // The folder itself, not what a reparse point at its name leads to; and
  // without FILE_SHARE_DELETE, so that it cannot be moved away or replaced
  // while its files are written.
  const HANDLE folder =
      ::CreateFileW(WideFilePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(folder, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(folder);
    return false;
  }
  m_nHandle = reinterpret_cast<intptr_t>(folder);
  m_strPath = path;
  return true;
}

void CStoreFolder::Close() {
  if (!IsOpen()) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(m_nHandle));
  m_nHandle = kClosed;
}

std::string CStoreFolder::PathOf(std::string_view fileName) const { return JoinPath(m_strPath, fileName); }

bool CStoreFolder::WriteFile(std::string_view fileName, std::string_view contents) {
  return IsOpen() && IsPlainName(fileName) && WriteWholeFile(PathOf(fileName), contents);
}

bool CStoreFolder::WriteNewFile(const std::function<std::string(int)>& nameFor, std::string_view contents,
                                std::string& chosen) {
  chosen.clear();
  if (!IsOpen()) return false;
  std::string tempPath;
  if (!WriteTemporaryFile(JoinPath(m_strPath, ""), contents, tempPath)) return false;
  const std::wstring wideTemp = WideFilePath(tempPath);
  for (int n = 1; n <= kMaxNewFileNames; ++n) {
    const std::string name = nameFor(n);
    if (!IsPlainName(name)) break;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything holds
    // the name, also a file another process put there a moment ago.
    if (::MoveFileExW(wideTemp.c_str(), WideFilePath(PathOf(name)).c_str(), 0) != FALSE) {
      chosen = name;
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  ::DeleteFileW(wideTemp.c_str());
  return false;
}

bool CStoreFolder::OpenForAppend(std::string_view fileName, CAppendFile& file) const {
  file.Close();
  return IsOpen() && IsPlainName(fileName) && file.Open(PathOf(fileName));
}

bool CStoreFolder::GetLastWriteTime(std::string_view fileName, int64_t& unixTime) const {
  return IsOpen() && IsPlainName(fileName) && Platform::GetLastWriteTime(PathOf(fileName), unixTime);
}

bool CStoreFolder::RemoveFile(std::string_view fileName) const {
  return IsOpen() && IsPlainName(fileName) && Platform::RemoveFile(PathOf(fileName));
}

}  // namespace Platform
