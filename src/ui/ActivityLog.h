// The daily activity log: MAILLOG/01.txt .. 31.txt in the base folder, one
// record per status line. One log serves a job's lines (ReportStatus); each
// record is appended and closed at once, so none is lost when the host
// ends abruptly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CActivityLog {
 public:
  explicit CActivityLog(std::string_view folder);

  // Builds today's path, makes sure the folder exists and deletes today's
  // file when it was last written more than two whole days ago.
  void PrepareFile();
  // Appends "YYYY/MM/DD hh:mm:ss " + text + CR LF to today's file.
  void WriteLine(std::string_view text);

  std::string m_strFolder;
  std::string m_strPath;
  int32_t m_nDay;
};

inline constexpr const char* kLogFolderName = "MAILLOG";
