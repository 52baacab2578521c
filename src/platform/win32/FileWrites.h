// The whole-file writes of FileSystem.cpp that the store folders share, for
// the .cpp files of this folder only.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// The wide form of a file's path, in the long-path form where the plain
// one would be refused (a temporary name can be longer than a final one).
std::wstring WideFilePath(const std::string& path);
// Writes the bytes as a new ".tarvex-..." file in 'folder' (ending in its
// separator), its path in 'tempPath'; false, and nothing left, on failure.
bool WriteTemporaryFile(const std::string& folder, std::string_view contents, std::string& tempPath);

}  // namespace Platform
