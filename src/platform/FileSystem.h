// Files and folders. Paths are byte strings with "/" as separator; a file is
// opened for one read, one write or one append and closed again.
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
