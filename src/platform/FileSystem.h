// Files and folders. Paths are byte strings with "/" as separator; a file is
// opened for one read, one write or one append and closed again, except a
// CAppendFile, which stays open for many appends.
//
// What every implementation guarantees for the files it writes:
// - WriteWholeFile never truncates or rewrites the file at 'path' in place.
//   It writes a new file under a temporary name in the same folder, closes
//   it, and only when every byte was written and the close reported no error
//   moves it over 'path' in one step (rename; on Windows a replacing move).
//   After any failure (a full disk, a refused name, a folder in the way) the
//   earlier file at 'path' is exactly as it was and the temporary file is
//   gone. No flush to the disk is asked for.
// - A symbolic link (or, on Windows, a reparse point) at 'path' is never
//   followed: the move replaces the link itself, so nothing outside the
//   folder is written or created through it.
// - AppendToFile refuses (false, nothing written) when 'path' is a symbolic
//   link (O_NOFOLLOW; on Windows FILE_FLAG_OPEN_REPARSE_POINT and a check of
//   the attributes) or anything but a regular file.
// - CAppendFile::Open refuses the same paths as AppendToFile.
// - Temporary names begin with ".tarvex-" and are at most 32 bytes, so a
//   folder listing can tell them apart and a long final name still fits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

struct FileStatus {
  uint64_t nSize = 0;
  int64_t nLastWrite = 0;  // seconds since the epoch
  bool bRegular = false;
  bool bDirectory = false;
};

// Creates one folder. True when the folder exists afterwards.
bool CreateFolder(const std::string& path);
// True when the path names something whose status can be read.
bool GetFileStatus(const std::string& path, FileStatus& status);
bool FileExists(const std::string& path);
bool GetLastWriteTime(const std::string& path, int64_t& unixTime);
// Reads a whole file; false (and an empty result) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& contents);
// Writes all the bytes as the file 'path', replacing an earlier file only
// once the new one is complete (see above); false on any failure, and then
// the earlier file is untouched.
bool WriteWholeFile(const std::string& path, std::string_view contents);
// Opens (creating when missing), appends all the bytes at the end, closes.
// False, and nothing written, when 'path' is a symbolic link.
bool AppendToFile(const std::string& path, std::string_view contents);
// A file kept open for appending, for a writer of many small records (a
// job's log): opening it once saves a folder walk, a permission check and a
// close per record. Every Append goes to the end of the file, also
// when another process appends to it meanwhile, and is handed to the system
// at once (nothing is held back in this process; no flush to the disk is
// asked for), so a record written is not lost when the process ends
// abruptly. Others may read, append to or delete the file while it is open.
class CAppendFile {
 public:
  CAppendFile() = default;
  ~CAppendFile() { Close(); }
  CAppendFile(const CAppendFile&) = delete;
  CAppendFile& operator=(const CAppendFile&) = delete;

  // Closes what was open, then opens 'path' (creating it when missing).
  // False, and nothing open, when it cannot be opened or is a symbolic link
  // or anything but a regular file.
  bool Open(const std::string& path);
  // Writes all the bytes at the end; false when they could not all be
  // written (or nothing is open).
  bool Append(std::string_view contents);
  // True when the open file has lost its last name (deleted, or its folder
  // removed): appends would still succeed, into a file nobody can reach.
  // One status read of the open file, no walk of the path.
  bool IsDeleted() const;
  void Close();
  bool IsOpen() const { return m_nHandle != kClosed; }

 private:
  // A descriptor or a handle, whichever the system uses.
  static constexpr intptr_t kClosed = -1;
  intptr_t m_nHandle = kClosed;
  // Opens its files relative to the folder it holds.
  friend class CStoreFolder;
};

// A file read from its start in pieces, for a reader that must not hold the
// whole file (an attachment sent as it is read). Others may write to or
// delete the file while it is open.
class CReadFile {
 public:
  CReadFile() = default;
  ~CReadFile() { Close(); }
  CReadFile(const CReadFile&) = delete;
  CReadFile& operator=(const CReadFile&) = delete;

  // Closes what was open, then opens 'path' for reading and puts its size
  // in 'nSize'. False, and nothing open, when it cannot be opened or is a
  // folder.
  bool Open(const std::string& path, uint64_t& nSize);
  // Reads up to 'count' bytes: the number read, 0 at the end of the file,
  // -1 when the read failed (or nothing is open).
  int64_t Read(char* buffer, size_t count);
  void Close();
  bool IsOpen() const { return m_nHandle != kClosed; }

 private:
  static constexpr intptr_t kClosed = -1;
  intptr_t m_nHandle = kClosed;
};

// Deletes a file. (Not "DeleteFile": the Win32 headers define that name as
// a macro.)
bool RemoveFile(const std::string& path);

// True where file names follow the Windows rules (the characters <>:"|?*
// and device names such as CON or COM1 are refused); the stored-name rule
// applies those too there.
bool UsesWindowsFileNames();

// "a" + "/" + "b" (on Windows "a" + "\" + "b"), without doubling a
// separator.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace Platform
