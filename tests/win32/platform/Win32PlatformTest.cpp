// The Win32 platform layer: code page 932 paths through the wide file calls
// (the prefix runs with ANSI code page 1252, so a conversion through the
// ANSI code page shows here), "\" paths, BSTR host strings, the base
// folder, the registry's content types and the local time.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <string>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/HostPaths.h"
#include "platform/HostString.h"
#include "platform/MimeTypes.h"
#include "platform/TextConversion.h"
#include "platform/WideHostString.h"
#include "support/TempDir.h"

namespace {

// The names in the folder, as the system stores them.
std::wstring OnlyEntryOf(const std::string& folder) {
  WIN32_FIND_DATAW data{};
  wchar_t wide[MAX_PATH * 2] = {};
  ::MultiByteToWideChar(932, 0, folder.c_str(), -1, wide, MAX_PATH * 2);
  const std::wstring pattern = std::wstring(wide) + L"\\*";
  HANDLE find = ::FindFirstFileW(pattern.c_str(), &data);
  std::wstring found;
  int count = 0;
  if (find == INVALID_HANDLE_VALUE) return L"";
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    found = name;
    ++count;
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return count == 1 ? found : L"<" + std::to_wstring(count) + L" entries>";
}

TEST(Win32FileSystemTest, Cp932NamesReachTheDiskAsTheirCharacters) {
  struct Case {
    const char* name;      // CP932
    const wchar_t* wide;   // what the folder must list
  } cases[] = {
      {"表示.txt", L"\u8868\u793a.txt"},  // 表 is 0x95 0x5C: a trail byte that is "\"
      {"ソフト", L"\u30bd\u30d5\u30c8"},  // ソ is 0x83 0x5C
      {"①㈱.eml", L"\u2460\u3231.eml"},   // NEC row 13
      {"plain.txt", L"plain.txt"},
  };
  for (const Case& c : cases) {
    CTempDir dir;
    const std::string path = Platform::JoinPath(dir.Path(), c.name);
    ASSERT_TRUE(Platform::WriteWholeFile(path, "first\r\n")) << c.name;
    EXPECT_TRUE(Platform::AppendToFile(path, "second\r\n")) << c.name;
    EXPECT_EQ(OnlyEntryOf(dir.Path()), c.wide) << c.name;
    std::string contents;
    EXPECT_TRUE(Platform::ReadWholeFile(path, contents)) << c.name;
    EXPECT_EQ(contents, "first\r\nsecond\r\n") << c.name;
    Platform::FileStatus status;
    ASSERT_TRUE(Platform::GetFileStatus(path, status)) << c.name;
    EXPECT_EQ(status.nSize, 15u);
    EXPECT_TRUE(status.bRegular);
    EXPECT_FALSE(status.bDirectory);
    EXPECT_TRUE(Platform::RemoveFile(path)) << c.name;
    EXPECT_FALSE(Platform::FileExists(path)) << c.name;
  }
}

// Names a Unicode host gives: what CP932 holds stays its CP932 bytes, the
// rest travels as escapes, and each name reaches the disk and comes back
// as the same UTF-16. A lone surrogate (which Windows names may hold) comes
// back too; it is not written, as Wine's Unix file names cannot hold it.
TEST(Win32FileSystemTest, UnicodeNamesReachTheDiskAndComeBackExactly) {
  struct Case {
    const char16_t* wide;
    const char* cp932;  // the library text when CP932 holds it all, else null
    bool bOnDisk;
  } cases[] = {
      {u"表示ソ①.txt", "表示ソ①.txt", true},
      {u"J\u00FCrgen\U00020BB7\u7530", nullptr, true},
      {u"caf\u00E9 \U0001F600.txt", nullptr, true},
      {u"a\xD800" u"b", nullptr, false},
  };
  for (const Case& c : cases) {
    const std::u16string wide = c.wide;
    const std::string text = Platform::Utf16ToLibraryText(wide);
    if (c.cp932 != nullptr) {
      EXPECT_EQ(text, c.cp932);
    }
    EXPECT_EQ(Platform::LibraryTextToUtf16(text), wide);
    if (!c.bOnDisk) continue;
    CTempDir dir;
    const std::string folder = Platform::JoinPath(dir.Path(), text);
    ASSERT_TRUE(Platform::CreateFolder(folder)) << text;
    const std::string path = Platform::JoinPath(folder, text);
    ASSERT_TRUE(Platform::WriteWholeFile(path, "first\r\n"));
    EXPECT_TRUE(Platform::AppendToFile(path, "second\r\n"));
    EXPECT_EQ(OnlyEntryOf(dir.Path()), std::wstring(reinterpret_cast<const wchar_t*>(c.wide)));
    std::string contents;
    EXPECT_TRUE(Platform::ReadWholeFile(path, contents));
    EXPECT_EQ(contents, "first\r\nsecond\r\n");
    EXPECT_TRUE(Platform::RemoveFile(path));
  }
}

// A TARVEX_HOME that code page 932 cannot spell used to become "?" and
// fail every save; it is kept as it is, as the host's own folder is.
TEST(Win32HostPathsTest, BaseFoldersCodePage932CannotSpellAreKept) {
  CTempDir dir;
  const std::u16string name = u"J\u00FCrgen\U00020BB7\u7530";
  const std::string home = Platform::JoinPath(dir.Path(), Platform::Utf16ToLibraryText(name));
  const std::u16string wideHome = Platform::LibraryTextToUtf16(home);
  const char* old = std::getenv("TARVEX_HOME");
  const std::string saved = old ? old : "";
  ::SetEnvironmentVariableW(L"TARVEX_HOME", reinterpret_cast<const wchar_t*>(wideHome.c_str()));
  std::string base;
  ASSERT_TRUE(Platform::GetBaseFolder(base));
  EXPECT_EQ(base, home);
  EXPECT_EQ(OnlyEntryOf(dir.Path()), std::wstring(reinterpret_cast<const wchar_t*>(name.c_str())));
  // The host's folder takes over from it, and gives it back when removed.
  const std::string set = Platform::JoinPath(dir.Path(), Platform::Utf16ToLibraryText(u"\u00C5sa\\new"));
  ASSERT_TRUE(Platform::SetBaseFolder(set));
  ASSERT_TRUE(Platform::GetBaseFolder(base));
  EXPECT_EQ(base, set);
  ASSERT_TRUE(Platform::SetBaseFolder(""));
  ASSERT_TRUE(Platform::GetBaseFolder(base));
  EXPECT_EQ(base, home);
  if (old) {
    ::setenv("TARVEX_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("TARVEX_HOME");
  }
}

// The handle a job keeps on the day's log: a CP932 name, and a second
// handle, a single append and a reader all reach the file meanwhile.
TEST(Win32FileSystemTest, AppendFileSharesTheFileWhileOpen) {
  CTempDir dir;
  const std::string path = Platform::JoinPath(dir.Path(), "表示.txt");
  Platform::CAppendFile first;
  Platform::CAppendFile second;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(second.Open(path));
  EXPECT_TRUE(first.Append("one\r\n"));
  EXPECT_TRUE(second.Append("two\r\n"));
  EXPECT_TRUE(Platform::AppendToFile(path, "three\r\n"));
  EXPECT_TRUE(first.Append("four\r\n"));
  std::string contents;
  EXPECT_TRUE(Platform::ReadWholeFile(path, contents));
  EXPECT_EQ(contents, "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(OnlyEntryOf(dir.Path()), L"\u8868\u793a.txt");
  first.Close();
  second.Close();
  EXPECT_FALSE(first.Append("lost\r\n"));
  EXPECT_FALSE(first.Open(dir.Path()));
}

TEST(Win32FileSystemTest, FolderWithATrailByteBackslashHoldsItsFiles) {
  CTempDir dir;
  const std::string folder = Platform::JoinPath(dir.Path(), "表");
  ASSERT_TRUE(Platform::CreateFolder(folder));
  EXPECT_TRUE(Platform::CreateFolder(folder)) << "an existing folder counts";
  const std::string path = Platform::JoinPath(folder, "a.txt");
  ASSERT_TRUE(Platform::WriteWholeFile(path, "x"));
  EXPECT_EQ(OnlyEntryOf(folder), L"a.txt");
}

TEST(Win32FileSystemTest, JoinPathUsesBackslashes) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\base", "MAIL", "C:\\base\\MAIL"},
      {"C:\\base\\", "MAIL", "C:\\base\\MAIL"},
      {"C:/base/", "MAIL", "C:/base/MAIL"},
      {"C:\\表", "MAIL", "C:\\表\\MAIL"},  // the final 0x5C is half of 表
      {"", "MAIL", "MAIL"},
  };
  for (const Case& c : cases) EXPECT_EQ(Platform::JoinPath(c.folder, c.name), c.joined) << c.folder;
}

TEST(Win32FileSystemTest, WriteWholeFileReplacesOnlyWhenComplete) {
  CTempDir dir;
  const std::string path = Platform::JoinPath(dir.Path(), "file.txt");
  ASSERT_TRUE(Platform::WriteWholeFile(path, "a much longer earlier version"));
  ASSERT_TRUE(Platform::WriteWholeFile(path, "new"));
  std::string contents;
  ASSERT_TRUE(Platform::ReadWholeFile(path, contents));
  EXPECT_EQ(contents, "new");
  EXPECT_EQ(OnlyEntryOf(dir.Path()), L"file.txt") << "no temporary file is left";

  // A folder in the way: refused, and the temporary file is gone.
  const std::string folder = Platform::JoinPath(dir.Path(), "folder");
  ASSERT_TRUE(Platform::CreateFolder(folder));
  EXPECT_FALSE(Platform::WriteWholeFile(folder, "x"));
  EXPECT_FALSE(Platform::AppendToFile(folder, "x"));
  EXPECT_FALSE(Platform::ReadWholeFile(folder, contents));
  EXPECT_TRUE(Platform::RemoveFile(path));
  EXPECT_EQ(OnlyEntryOf(dir.Path()), L"folder");
}

TEST(Win32HostStringTest, HostStringsAreBstrs) {
  const std::string cases[] = {"", "abc", std::string("a\0b", 3), "表示", std::string(70000, 'x')};
  for (const std::string& text : cases) {
    char* host = Platform::AllocHostString(text);
    const BSTR bstr = reinterpret_cast<BSTR>(host);
    ASSERT_EQ(::SysStringByteLen(bstr), text.size());
    EXPECT_EQ(Platform::HostStringByteLen(host), text.size());
    EXPECT_EQ(std::string(host, text.size()), text);
    EXPECT_EQ(host[text.size()], '\0');
    // A VB host frees results with SysFreeString.
    if (text.size() % 2 == 0) {
      ::SysFreeString(bstr);
    } else {
      Platform::FreeHostString(host);
    }
  }
  EXPECT_EQ(Platform::HostStringByteLen(nullptr), 0u);
  Platform::FreeHostString(nullptr);
}

TEST(Win32HostPathsTest, BaseFolderFromTarvexHomeOrTheProgramsFolder) {
  struct Case {
    const char* home;
    const char* base;
  } cases[] = {
      {"C:\\base", "C:\\base"},
      {"C:\\base\\\\", "C:\\base"},
      {"C:/base/", "C:/base"},
      {"C:\\", "C:\\"},
      {"C:\\表", "C:\\表"},  // not a separator at the end
  };
  const char* old = std::getenv("TARVEX_HOME");
  const std::string saved = old ? old : "";
  for (const Case& c : cases) {
    // Set as the Unicode text a host's environment holds; the ANSI calls
    // would read CP932 bytes as code page 1252.
    wchar_t home[MAX_PATH] = {};
    ::MultiByteToWideChar(932, 0, c.home, -1, home, MAX_PATH);
    ::SetEnvironmentVariableW(L"TARVEX_HOME", home);
    std::string base;
    ASSERT_TRUE(Platform::GetBaseFolder(base)) << c.home;
    EXPECT_EQ(base, c.base) << c.home;
  }

  ::unsetenv("TARVEX_HOME");
  wchar_t exe[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  std::wstring folder(exe);
  folder.erase(folder.rfind(L'\\'));
  char expected[MAX_PATH * 2] = {};
  ::WideCharToMultiByte(932, 0, folder.c_str(), -1, expected, sizeof expected, nullptr, nullptr);
  std::string base;
  ASSERT_TRUE(Platform::GetBaseFolder(base));
  EXPECT_EQ(base, expected);
  std::string path;
  ASSERT_TRUE(Platform::GetHostExecutablePath(path));
  EXPECT_EQ(path.rfind(base + "\\", 0), 0u) << path;
  if (old) ::setenv("TARVEX_HOME", saved.c_str(), 1);
}

// A file extension registered for the test, removed again at the end.
class RegisteredExtension {
 public:
  RegisteredExtension(const wchar_t* extension, const wchar_t* contentType) {
    m_strKey = std::wstring(L".") + extension;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, m_strKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
      return;
    }
    if (contentType != nullptr) {
      ::RegSetValueExW(key, L"Content Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(contentType),
                       static_cast<DWORD>((wcslen(contentType) + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(key);
  }
  ~RegisteredExtension() { ::RegDeleteKeyW(HKEY_CLASSES_ROOT, m_strKey.c_str()); }

 private:
  std::wstring m_strKey;
};

TEST(Win32HostPathsTest, MissingTarvexHomeIsMadeWithItsParents) {
  CTempDir dir;
  // "表" ends in the byte 0x5C: it must not be taken for a separator.
  const std::string home = dir.Path() + "\\表\\new\\home";
  wchar_t wide[MAX_PATH * 2] = {};
  ::MultiByteToWideChar(932, 0, home.c_str(), -1, wide, MAX_PATH * 2);
  const char* old = std::getenv("TARVEX_HOME");
  const std::string saved = old ? old : "";
  ::SetEnvironmentVariableW(L"TARVEX_HOME", wide);
  std::string base;
  ASSERT_TRUE(Platform::GetBaseFolder(base));
  EXPECT_EQ(base, home);
  const DWORD attributes = ::GetFileAttributesW(wide);
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  if (old) {
    ::setenv("TARVEX_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("TARVEX_HOME");
  }
}

TEST(Win32MimeTypesTest, ContentTypesComeFromTheRegistry) {
  RegisteredExtension typed(L"tarvextest", L"application/x-tarvex-test");
  RegisteredExtension untyped(L"tarvexuntyped", nullptr);
  struct Case {
    const char* extension;
    const char* expected;  // null: none
  } cases[] = {
      {"tarvextest", "application/x-tarvex-test"},
      {"TarvexTest", "application/x-tarvex-test"},  // registry names ignore case
      {"tarvexuntyped", nullptr},                   // a key without the value
      {"tarvex-not-registered", nullptr},
      {"tarvextest\\sub", nullptr},                  // no subkeys through the extension
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string type = "unchanged";
    EXPECT_EQ(Platform::LookUpContentType(c.extension, type), c.expected != nullptr) << c.extension;
    EXPECT_EQ(type, c.expected ? c.expected : "unchanged") << c.extension;
  }
}

// The UTC fields of a moment, by the system's own conversion.
SYSTEMTIME UtcFields(int64_t unixTime) {
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<ULONGLONG>(unixTime * 10000000LL + 116444736000000000LL);
  FILETIME fileTime{value.LowPart, value.HighPart};
  SYSTEMTIME fields{};
  ::FileTimeToSystemTime(&fileTime, &fields);
  return fields;
}

TEST(Win32ClockTest, LocalTimeIsUtcMovedByTheZoneOffset) {
  Platform::IClock& clock = Platform::SystemClock();
  const int64_t now = clock.UnixTime();
  FILETIME system{};
  ::GetSystemTimeAsFileTime(&system);
  const SYSTEMTIME utcNow = UtcFields(now);
  SYSTEMTIME systemNow{};
  ::FileTimeToSystemTime(&system, &systemNow);
  EXPECT_EQ(utcNow.wYear, systemNow.wYear);
  EXPECT_EQ(utcNow.wDay, systemNow.wDay);

  // Moments in winter, summer, before 1970 and now.
  for (const int64_t t : {int64_t{1141689907}, int64_t{1153000000}, int64_t{-86400 * 400}, now}) {
    const int32_t offset = clock.ZoneOffsetMinutes(t);
    EXPECT_LE(offset < 0 ? -offset : offset, 14 * 60) << t;
    const Platform::LocalTime local = clock.ToLocalTime(t);
    const SYSTEMTIME shifted = UtcFields(t + int64_t{offset} * 60);
    EXPECT_EQ(local.nYear, shifted.wYear) << t;
    EXPECT_EQ(local.nMonth, shifted.wMonth) << t;
    EXPECT_EQ(local.nDay, shifted.wDay) << t;
    EXPECT_EQ(local.nHour, shifted.wHour) << t;
    EXPECT_EQ(local.nMinute, shifted.wMinute) << t;
    EXPECT_EQ(local.nSecond, shifted.wSecond) << t;
    EXPECT_EQ(local.nDayOfWeek, shifted.wDayOfWeek) << t;
  }
}

TEST(Win32TextConversionTest, ProgramTextComesFromTheAnsiCodePage) {
  EXPECT_EQ(Platform::ProgramTextToCp932("plain ASCII"), "plain ASCII");
  if (::GetACP() == 1252) {
    EXPECT_EQ(Platform::ProgramTextToCp932("caf\xE9 \xD7"), "caf? \x81\x7E");  // é has no CP932 form, × has
  } else if (::GetACP() == 932) {
    EXPECT_EQ(Platform::ProgramTextToCp932("表示"), "表示");
  }
}

}  // namespace
