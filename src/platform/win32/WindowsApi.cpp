// Win32 conversions: CP932 <-> UTF-16 texts and long-form paths, FILETIME <-> Unix time, environment text.
#include "platform/win32/WindowsApi.h"

#include <limits>
#include <vector>

namespace Platform {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;
constexpr int64_t kIntervalsPerSecond = 10000000LL;

int ClampedLength(size_t size) {
  return size > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                     : static_cast<int>(size);
}

std::wstring ToWide(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int length = ClampedLength(text.size());
  const int needed = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  ::MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed);
  return wide;
}

}  // namespace

std::wstring Cp932ToWide(std::string_view text) { return ToWide(kLibraryCodePage, 0, text); }

std::string WideToCp932(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = ClampedLength(text.size());
  // No best fit: "é" becomes "?", not a look-alike "e" that was never written.
  const DWORD flags = WC_NO_BEST_FIT_CHARS;
  const int needed = ::WideCharToMultiByte(kLibraryCodePage, flags, text.data(), length, nullptr, 0, "?", nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(kLibraryCodePage, flags, text.data(), length, narrow.data(), needed, "?", nullptr);
  return narrow;
}

std::string CodePageToCp932(UINT codePage, std::string_view text) {
  if (codePage == kLibraryCodePage) return std::string(text);
  const std::wstring wide = ToWide(codePage, MB_ERR_INVALID_CHARS, text);
  if (wide.empty()) return std::string(text);
  return WideToCp932(wide);
}

std::wstring WidePath(const std::string& path) {
  // Converted first, separators replaced after: the second byte of a CP932
  // character may be 0x5C (the byte of "\"), and only the wide text tells a
  // real separator from such a byte.
  std::wstring wide = Cp932ToWide(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

int64_t UnixTimeFromFileTime(const FILETIME& fileTime) {
  ULARGE_INTEGER value;
  value.LowPart = fileTime.dwLowDateTime;
  value.HighPart = fileTime.dwHighDateTime;
  const int64_t intervals = static_cast<int64_t>(value.QuadPart) - kEpochDifference;
  // Rounded down, also before 1970.
  return intervals >= 0 ? intervals / kIntervalsPerSecond : -((-intervals + kIntervalsPerSecond - 1) / kIntervalsPerSecond);
}

FILETIME FileTimeFromUnixTime(int64_t unixTime) {
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<ULONGLONG>(unixTime * kIntervalsPerSecond + kEpochDifference);
  FILETIME fileTime;
  fileTime.dwLowDateTime = value.LowPart;
  fileTime.dwHighDateTime = value.HighPart;
  return fileTime;
}

bool GetEnvironmentText(const wchar_t* name, std::string& value) {
  value.clear();
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (n < buffer.size()) {
      value = WideToCp932(std::wstring_view(buffer.data(), n));
      return true;
    }
    buffer.resize(n);
  }
}

}  // namespace Platform
