// Files and folders. Paths are byte strings with "/" as separator; a file is
// opened for one read, one write or one append and closed again.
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
// Creates or truncates the file and writes all the bytes; false on any
// failure (the file may then be incomplete).
bool WriteWholeFile(const std::string& path, std::string_view contents);
// Opens (creating when missing), appends all the bytes at the end, closes.
bool AppendToFile(const std::string& path, std::string_view contents);
// Deletes a file. (Not "DeleteFile": the Win32 headers define that name as
// a macro.)
bool RemoveFile(const std::string& path);

// "a" + "/" + "b", without doubling a separator.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace Platform
