// What --verbose adds to "tarvex receive --save": the defects of the
// message file the library stored, found by reading that file again with
// the MIME library linked into the tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mime/MimeDefect.h"

// The MAIL folder the library stores messages in: under $TARVEX_HOME when
// it is set and not empty, otherwise beside this program (the host the
// library was loaded by).
std::filesystem::path StoredMailFolder();

// The library names the .eml file after the decoded subject, which the tool
// cannot see, so the file one save wrote is found by comparing the folder
// before and after it.
class CMailFolderSnapshot {
 public:
  explicit CMailFolderSnapshot(std::filesystem::path folder);

  // The .eml files that are new, or whose size or time changed, since the
  // snapshot was taken, by name.
  std::vector<std::filesystem::path> WrittenSince() const;

 private:
  struct FileState {
    std::uintmax_t nSize = 0;
    std::filesystem::file_time_type time;
    bool operator==(const FileState&) const = default;
  };
  static std::map<std::filesystem::path, FileState> Read(const std::filesystem::path& folder);

  std::filesystem::path m_folder;
  std::map<std::filesystem::path, FileState> m_files;
};

// The defects of the message stored in 'file', with byte offsets into that
// file; nothing when it cannot be read.
std::optional<std::vector<LocatedMimeDefect>> ReadStoredMessageDefects(const std::filesystem::path& file);

// "No.3 defect in part 2.6 at byte 420: ..." (plain English, no line end).
std::string DescribeDefect(int number, const LocatedMimeDefect& defect);
