// Content types from the registry: the "Content Type" value of
// HKEY_CLASSES_ROOT\.<extension>, where installed programs register theirs.
#include "platform/MimeTypes.h"

#include <string>
#include <vector>

#include "common/MimeTypesTable.h"
#include "platform/FileSystem.h"
#include "platform/win32/WindowsApi.h"

namespace Platform {

namespace {

std::string g_strMimeTypesPath;

bool LookUpInRegistry(std::string_view extension, std::string& contentType) {
  // A "\" would name a subkey, not an extension.
  if (extension.find('\\') != std::string_view::npos || extension.find('\0') != std::string_view::npos) return false;
  const std::wstring keyName = L"." + LibraryTextToWide(extension);
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  bool found = false;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key, L"Content Type", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
    if (::RegQueryValueExW(key, L"Content Type", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
        ERROR_SUCCESS) {
      // The stored string may or may not end in its NUL.
      std::wstring text(value.data(), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      if (!text.empty()) {
        contentType = WideToCp932(text);
        found = true;
      }
    }
  }
  ::RegCloseKey(key);
  return found;
}

}  // namespace

bool LookUpContentType(std::string_view extension, std::string& contentType) {
  if (extension.empty()) return false;
  if (g_strMimeTypesPath.empty()) return LookUpInRegistry(extension, contentType);
  std::string table;
  if (!ReadWholeFile(g_strMimeTypesPath, table)) return false;
  return Common::FindContentType(table, extension, contentType);
}

void SetMimeTypesPathForTesting(const std::string& path) { g_strMimeTypesPath = path; }

}  // namespace Platform
