// Win32 module loading: LoadLibraryExW, symbols looked for in every module, the visible window station.
#include "platform/ModuleLoader.h"

#include <vector>

#include "common/Cp932.h"
#include "platform/win32/WindowsApi.h"

#include <tlhelp32.h>

namespace Platform {

void* LoadModuleSymbol(const std::string& path, const char* name) {
  // With this flag the search for the DLL's own dependencies starts in the DLL's folder; Windows
  // defines it for absolute paths only.
  HMODULE module = ::LoadLibraryExW(WidePath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return nullptr;
  void* symbol = reinterpret_cast<void*>(::GetProcAddress(module, name));
  // On success the module stays loaded, because the returned address is good only while it is.
  if (symbol == nullptr) ::FreeLibrary(module);
  return symbol;
}

bool ProcessHasSymbol(const char* name) {
  // The modules of this process, each asked for the name: what dlsym over
  // the global scope answers elsewhere.
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Module32FirstW(snapshot, &entry); more && !found; more = ::Module32NextW(snapshot, &entry)) {
    found = ::GetProcAddress(entry.hModule, name) != nullptr;
  }
  ::CloseHandle(snapshot);
  return found;
}

std::string OwnModuleFolder() {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModuleFolder), &module)) {
    return {};
  }
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      const std::string path = WideToLibraryText(std::wstring_view(buffer.data(), n));
      const size_t rest = Common::Cp932AfterLastOf(path, "\\/");
      return rest == 0 ? std::string() : path.substr(0, rest - 1);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool DisplayAvailable() {
  // An interactive window station (the logged-on user's desktop); services
  // and other non-interactive processes have one that shows nothing.
  HWINSTA station = ::GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return false;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace Platform
