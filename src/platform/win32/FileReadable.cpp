// Win32 CanReadFile: a disk file opened for reading with every sharing, whose first byte (or end) reads.
#include "platform/FileReadable.h"

#include "platform/win32/WindowsApi.h"

namespace Platform {

bool CanReadFile(const std::string& path) {
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device or a
  // pipe opens but is no disk file with an end to read to.
  const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool readable = false;
  if (::GetFileType(file) == FILE_TYPE_DISK) {
    char byte;
    DWORD n = 0;
    readable = ::ReadFile(file, &byte, 1, &n, nullptr) != FALSE;
  }
  ::CloseHandle(file);
  return readable;
}

}  // namespace Platform
