// Win32 files: whole writes by a temporary file moved over the target, appends with FILE_APPEND_DATA.
#include "platform/FileSystem.h"

#include <atomic>
#include <cstdio>
#include <limits>

#include "common/Cp932.h"

#include "platform/win32/WindowsApi.h"

namespace Platform {

namespace {

// Closes the handle when it goes out of scope.
class CFileHandle {
 public:
  explicit CFileHandle(HANDLE handle) : m_hFile(handle) {}
  ~CFileHandle() {
    if (IsValid()) ::CloseHandle(m_hFile);
  }
  CFileHandle(const CFileHandle&) = delete;
  CFileHandle& operator=(const CFileHandle&) = delete;
  bool IsValid() const { return m_hFile != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_hFile; }
  // Closes now, for a caller that must know whether the close succeeded.
  bool Close() {
    const bool ok = ::CloseHandle(m_hFile) != FALSE;
    m_hFile = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE m_hFile;
};

HANDLE OpenForReading(const std::string& path) {
  // Others may keep the file open for writing meanwhile (the host's own
  // log viewer, a second job appending to the day's log).
  return ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

// The folder part of 'path' with its separator ("" for a bare name), found
// on CP932 character boundaries.
std::string FolderOf(const std::string& path) {
  return path.substr(0, Common::Cp932AfterLastOf(path, "\\/:"));
}

// The wide form of 'path', in the long-path form ("\\?\" and the full
// path) when it has 'limit' UTF-16 units or more, where the plain form is
// refused: MAX_PATH for a file, 12 less for a folder. The stored-name rule
// keeps every final path within MAX_PATH for the host; a temporary name
// can be longer than the final one, and the deepest folders pass the
// folder limit first. Shorter paths keep the plain form.
std::wstring WideForLength(const std::string& path, size_t limit) {
  std::wstring wide = WidePath(path);
  if (wide.size() < limit) return wide;
  // The size with the terminator, then the path without it.
  std::wstring full(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return wide;
  full.resize(n);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.rfind(L"\\\\", 0) == 0 && full.size() > 2 && full[2] != L'?' && full[2] != L'.') {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return wide;
}

constexpr size_t kMaxFolderUnits = MAX_PATH - 12;

// Creates a new file under a name no other file has in 'folder'.
HANDLE CreateTemporaryFile(const std::string& folder, std::string& tempPath) {
  static std::atomic<unsigned> s_counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, ".tarvex-%lu-%u", static_cast<unsigned long>(::GetCurrentProcessId() & 0xFFFFFF),
                  s_counter.fetch_add(1) & 0xFFFFFF);
    tempPath = folder + name;
    const HANDLE file = ::CreateFileW(WideForLength(tempPath, MAX_PATH).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool CreateFolder(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring wide = WideForLength(path, kMaxFolderUnits);
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool GetFileStatus(const std::string& path, FileStatus& status) {
  if (path.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
  status.nSize = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  status.nLastWrite = UnixTimeFromFileTime(data.ftLastWriteTime);
  status.bDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Devices do not answer GetFileAttributesEx, so what is not a folder is a
  // file.
  status.bRegular = !status.bDirectory;
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  CFileHandle file(OpenForReading(path));
  if (!file.IsValid()) return false;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 &&
      static_cast<uint64_t>(size.QuadPart) < std::numeric_limits<size_t>::max()) {
    contents.reserve(static_cast<size_t>(size.QuadPart));
  }
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &n, nullptr)) {
      contents.clear();
      return false;
    }
    if (n == 0) break;
    contents.append(buffer, n);
  }
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view contents) {
  if (path.empty()) return false;
  const std::wstring widePath = WidePath(path);
  if (widePath.empty() || widePath.back() == L'\\') return false;
  std::string tempPath;
  CFileHandle file(CreateTemporaryFile(FolderOf(path), tempPath));
  if (!file.IsValid()) return false;
  bool ok = WriteAll(file.Get(), contents);
  if (!file.Close()) ok = false;
  const std::wstring wideTemp = WideForLength(tempPath, MAX_PATH);
  // A replacing move renames the entry: a link or reparse point at 'path' is
  // replaced itself, never followed.
  if (ok && ::MoveFileExW(wideTemp.c_str(), widePath.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE) return true;
  ::DeleteFileW(wideTemp.c_str());
  return false;
}

namespace {

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end,
// also when another process appends to the same file. A reparse point is
// opened as itself, and then refused with anything else that is not a
// plain file.
// A day's log may be held open by a job (CAppendFile) while a second job, a
// viewer or the stale-file rule's delete reach the same file.
constexpr DWORD kAppendSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenForAppend(const std::string& path, DWORD share) {
  HANDLE file = ::CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      ::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view contents) {
  CFileHandle file(OpenForAppend(path, kAppendSharing));
  if (!file.IsValid()) return false;
  bool ok = WriteAll(file.Get(), contents);
  if (!file.Close()) ok = false;
  return ok;
}

bool CAppendFile::Open(const std::string& path) {
  Close();
  HANDLE file = OpenForAppend(path, kAppendSharing);
  if (file == INVALID_HANDLE_VALUE) return false;
  m_nHandle = reinterpret_cast<intptr_t>(file);
  return true;
}

bool CAppendFile::Append(std::string_view contents) {
  return IsOpen() && WriteAll(reinterpret_cast<HANDLE>(m_nHandle), contents);
}

// A file deleted while open keeps its name until the last handle closes
// (then it is only marked for deletion), or with the newer deletion that
// unlinks at once, it has no name left.
bool CAppendFile::IsDeleted() const {
  FILE_STANDARD_INFO info{};
  return IsOpen() &&
         ::GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(m_nHandle), FileStandardInfo, &info, sizeof info) &&
         (info.DeletePending || info.NumberOfLinks == 0);
}

void CAppendFile::Close() {
  if (!IsOpen()) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(m_nHandle));
  m_nHandle = kClosed;
}

bool CReadFile::Open(const std::string& path, uint64_t& nSize) {
  Close();
  nSize = 0;
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    nSize = static_cast<uint64_t>(size.QuadPart);
  }
  m_nHandle = reinterpret_cast<intptr_t>(file);
  return true;
}

int64_t CReadFile::Read(char* buffer, size_t count) {
  if (!IsOpen()) return -1;
  // ReadFile counts in a DWORD; a shorter read is fine for the caller.
  const DWORD want = count > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(count);
  DWORD n = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(m_nHandle), buffer, want, &n, nullptr)) return -1;
  return n;
}

void CReadFile::Close() {
  if (!IsOpen()) return;
  ::CloseHandle(reinterpret_cast<HANDLE>(m_nHandle));
  m_nHandle = kClosed;
}

bool UsesWindowsFileNames() { return true; }

bool RemoveFile(const std::string& path) { return ::DeleteFileW(WidePath(path).c_str()) != FALSE; }

}  // namespace Platform

// What the store folders (StoreFolder.cpp) share with the whole writes.
namespace Platform {

std::wstring WideFilePath(const std::string& path) { return WideForLength(path, MAX_PATH); }

bool WriteTemporaryFile(const std::string& folder, std::string_view contents, std::string& tempPath) {
  CFileHandle file(CreateTemporaryFile(folder, tempPath));
  if (!file.IsValid()) return false;
  bool ok = WriteAll(file.Get(), contents);
  if (!file.Close()) ok = false;
  if (ok) return true;
  ::DeleteFileW(WideFilePath(tempPath).c_str());
  return false;
}

}  // namespace Platform
