// A folder of the base folder that the library stores into (MAIL, MAIL_TEMP,
// MAILLOG), held open while its files are written, so that what stands at
// its name is checked once and every file lands inside it.
//
// The base folder's own path is followed as given (it may itself be a
// link). The folder inside it is made when missing and opened without
// following a link: a symbolic link (on Windows, a reparse point) or
// anything but a folder at its name is refused, and on POSIX its files are
// then opened relative to the folder that was opened (openat), so a link
// put in its place afterwards is never written through. Its files are
// opened without following links either.
//
// The writes keep WriteWholeFile's guarantees (FileSystem.h): a temporary
// ".tarvex-..." file in the folder, complete before it takes its name, and
// gone after any failure. WriteNewFile claims its name in one step that
// fails when the name is taken (link or renameat2 without replacing on
// Linux, a move without MOVEFILE_REPLACE_EXISTING on Windows), so two
// writers, in one process or in several, never get the same name and never
// replace each other's file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Platform {

class CAppendFile;

class CStoreFolder {
 public:
  CStoreFolder() = default;
  ~CStoreFolder() { Close(); }
  CStoreFolder(const CStoreFolder&) = delete;
  CStoreFolder& operator=(const CStoreFolder&) = delete;

  // Closes what was open, then opens 'name' inside 'base' (made when
  // missing). False, and nothing open, when 'base' cannot be opened or
  // 'name' is a link or no folder.
  bool Open(const std::string& base, std::string_view name);
  bool IsOpen() const { return m_nHandle != kClosed; }
  void Close();

  // The folder's path as the caller names it (base and name joined), and a
  // file's path in it: what status lines and results show.
  const std::string& Path() const { return m_strPath; }
  std::string PathOf(std::string_view fileName) const;

  // Writes all the bytes as 'fileName', replacing an earlier file (or a
  // link, never followed) only once the new one is complete; false on any
  // failure, and the earlier file is then untouched.
  bool WriteFile(std::string_view fileName, std::string_view contents);
  // Writes all the bytes under the first of nameFor(1), nameFor(2), ...
  // that nothing in the folder holds, in 'chosen'. False (and nothing
  // written) on any failure, or when none of the first kMaxNewFileNames
  // names is free.
  bool WriteNewFile(const std::function<std::string(int)>& nameFor, std::string_view contents, std::string& chosen);
  static constexpr int kMaxNewFileNames = 100000;

  // Opens 'fileName' for appending into 'file' (CAppendFile's rules: made
  // when missing, a link or anything but a regular file refused).
  bool OpenForAppend(std::string_view fileName, CAppendFile& file) const;
  // The file's last write (seconds since the epoch); false when it has none.
  bool GetLastWriteTime(std::string_view fileName, int64_t& unixTime) const;
  bool RemoveFile(std::string_view fileName) const;

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t m_nHandle = kClosed;  // a descriptor or a handle of the folder
  std::string m_strPath;
};

}  // namespace Platform
