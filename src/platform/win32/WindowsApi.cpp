// Win32 conversions: CP932 <-> UTF-16 texts and long-form paths, FILETIME <-> Unix time, environment text.
#include "platform/win32/WindowsApi.h"

#include <limits>
#include <vector>

#include "common/Cp932.h"
#include "common/Cp932Escapes.h"

namespace Platform {

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000LL;
constexpr int64_t kIntervalsPerSecond = 10000000LL;

// The Win32 conversions take int lengths, so a longer size is cut to INT_MAX and only that much of
// the text is converted. WideToLibraryText compares the result with the real size to notice the
// cut.
int ClampedLength(size_t size) {
  return size > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                     : static_cast<int>(size);
}

// Converts in two calls, one to measure and one to fill. The result is empty for empty text and
// also when the system refuses the text, so a caller that must tell these apart has to look at its
// input.
std::wstring ToWide(UINT codePage, DWORD flags, std::string_view text) {
  if (text.empty()) return {};
  const int length = ClampedLength(text.size());
  const int needed = ::MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  // No room for a terminator: with an explicit length the system neither counts nor writes one.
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

// Text already in CP932, or not valid in 'codePage', comes back byte for byte.
// MB_ERR_INVALID_CHARS makes a bad sequence fail the whole conversion instead of turning into a
// substitute character.
std::string CodePageToCp932(UINT codePage, std::string_view text) {
  if (codePage == kLibraryCodePage) return std::string(text);
  const std::wstring wide = ToWide(codePage, MB_ERR_INVALID_CHARS, text);
  if (wide.empty()) return std::string(text);
  return WideToCp932(wide);
}

namespace {

// Code points from 0x10000 up become a surrogate pair: 0x1F600 leaves 0xF600, whose upper part
// 0x3D gives 0xD83D and lower ten bits 0x200 give 0xDE00.
void AppendCodePoint(std::wstring& wide, uint32_t codePoint) {
  if (codePoint >= 0x10000) {
    codePoint -= 0x10000;
    wide += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
    wide += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
  } else {
    wide += static_cast<wchar_t>(codePoint);
  }
}

// The CP932 bytes of 'unit' (one UTF-16 unit) in 'out' (room for two), when
// CP932 holds it exactly: its bytes read back as the same unit. 0 when not.
int Cp932BytesOf(wchar_t unit, char* out) {
  if (unit < 0x80) {
    out[0] = static_cast<char>(unit);
    return 1;
  }
  // Half of a surrogate pair is no character by itself; 0 sends the caller to the escape.
  if (unit >= 0xD800 && unit <= 0xDFFF) return 0;
  BOOL usedDefault = FALSE;
  const int n = ::WideCharToMultiByte(kLibraryCodePage, WC_NO_BEST_FIT_CHARS, &unit, 1, out, 2, nullptr,
                                      &usedDefault);
  if (n <= 0 || usedDefault) return 0;
  wchar_t back = 0;
  // A unit whose bytes decode to a different one counts as not held, since it would be changed on
  // the way back.
  if (::MultiByteToWideChar(kLibraryCodePage, MB_ERR_INVALID_CHARS, out, n, &back, 1) != 1 || back != unit) return 0;
  return n;
}

}  // namespace

// Plain CP932 stretches are converted in one piece each, and the escapes between them are decoded
// singly.
std::wstring LibraryTextToWide(std::string_view text) {
  if (!Common::HasCp932Escapes(text)) return Cp932ToWide(text);
  std::wstring wide;
  size_t run = 0;  // start of the CP932 text not converted yet
  uint32_t codePoint = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (Common::ReadCp932Escape(text, pos, codePoint)) {
      wide += Cp932ToWide(text.substr(run, pos - run));
      AppendCodePoint(wide, codePoint);
      pos += Common::kCp932EscapeBytes;
      run = pos;
      continue;
    }
    // Moves by whole characters, so that the second byte of a two-byte one is not tested as the
    // start of an escape.
    pos += Common::Cp932CharLength(text, pos);
  }
  wide += Cp932ToWide(text.substr(run));
  return wide;
}

// 'out' needs room for kMaxLibraryBytesPerUnit bytes per unit of 'text'. No terminator is written;
// the return value is the number of bytes.
size_t WriteWideAsLibraryText(std::wstring_view text, char* out) {
  char* const start = out;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    const int n = Cp932BytesOf(unit, out);
    if (n > 0) {
      out += n;
      continue;
    }
    uint32_t codePoint = unit;
    // A full pair makes one escape: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An
    // unpaired half is escaped under its own value, which AppendCodePoint turns back into the same
    // single unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      codePoint = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    char escape[Common::kCp932EscapeBytes];
    Common::WriteCp932Escape(escape, codePoint);
    for (const char e : escape) *out++ = e;
  }
  return static_cast<size_t>(out - start);
}

std::string WideToLibraryText(std::wstring_view text) {
  if (text.empty()) return {};
  // Most texts are CP932 whole: one conversion, with no character falling
  // back to the default (no best fit either) and none reading back as
  // another.
  const int length = ClampedLength(text.size());
  // A clamped length would convert only the beginning, so such a text goes unit by unit below.
  if (static_cast<size_t>(length) == text.size()) {
    BOOL usedDefault = FALSE;
    const int needed = ::WideCharToMultiByte(kLibraryCodePage, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0,
                                             nullptr, &usedDefault);
    if (needed > 0 && !usedDefault) {
      std::string narrow(static_cast<size_t>(needed), '\0');
      ::WideCharToMultiByte(kLibraryCodePage, WC_NO_BEST_FIT_CHARS, text.data(), length, narrow.data(), needed,
                            nullptr, nullptr);
      if (Cp932ToWide(narrow) == text) return narrow;
    }
  }
  // Sized for the worst case, then cut to the bytes really written.
  std::string out(text.size() * kMaxLibraryBytesPerUnit, '\0');
  out.resize(WriteWideAsLibraryText(text, out.data()));
  return out;
}

std::wstring WidePath(const std::string& path) {
  // Converted first, separators replaced after: the second byte of a CP932
  // character may be 0x5C (the byte of "\"), and only the wide text tells a
  // real separator from such a byte.
  std::wstring wide = LibraryTextToWide(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

int64_t UnixTimeFromFileTime(const FILETIME& fileTime) {
  ULARGE_INTEGER value;
  value.LowPart = fileTime.dwLowDateTime;
  value.HighPart = fileTime.dwHighDateTime;
  // Signed, so that moments before 1970 come out negative. One interval before 1970 gives -((1 +
  // 9999999) / 10000000) = -1, where plain division would give 0.
  const int64_t intervals = static_cast<int64_t>(value.QuadPart) - kEpochDifference;
  // Rounded down, also before 1970.
  return intervals >= 0 ? intervals / kIntervalsPerSecond : -((-intervals + kIntervalsPerSecond - 1) / kIntervalsPerSecond);
}

FILETIME FileTimeFromUnixTime(int64_t unixTime) {
  ULARGE_INTEGER value;
  // The sum is negative for times before 1601-01-01 (-11644473600), which a FILETIME cannot
  // express.
  value.QuadPart = static_cast<ULONGLONG>(unixTime * kIntervalsPerSecond + kEpochDifference);
  FILETIME fileTime;
  fileTime.dwLowDateTime = value.LowPart;
  fileTime.dwHighDateTime = value.HighPart;
  return fileTime;
}

namespace {

bool GetEnvironmentWide(const wchar_t* name, std::wstring& value) {
  value.clear();
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A return of 0 means either an empty value or no variable. Only the last error tells them
    // apart, which is why it is cleared before each call.
    if (n == 0) return ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (n < buffer.size()) {
      value.assign(buffer.data(), n);
      return true;
    }
    // When the buffer is too small, n is the size needed with the terminator: a value of 300 units
    // returns 301, and the next call returns 300. The loop asks again because the value may have
    // grown in between.
    buffer.resize(n);
  }
}

}  // namespace

// Characters that CP932 lacks become "?" here. 'value' is emptied when the variable is not set.
bool GetEnvironmentText(const wchar_t* name, std::string& value) {
  std::wstring wide;
  const bool set = GetEnvironmentWide(name, wide);
  value = WideToCp932(wide);
  return set;
}

// Keeps characters outside CP932 as escapes, so that WidePath can restore the exact file name; a
// "?" would name another path.
bool GetEnvironmentPath(const wchar_t* name, std::string& value) {
  std::wstring wide;
  const bool set = GetEnvironmentWide(name, wide);
  value = WideToLibraryText(wide);
  return set;
}

}  // namespace Platform
