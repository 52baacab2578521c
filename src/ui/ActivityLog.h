// The daily activity log: MAILLOG/01.txt .. 31.txt in the base folder, one
// record per status line. One log serves the lines of the job a window
// shows: the day's file is opened at the window's first record and stays
// open until the window closes (or the day changes), so a listing of
// thousands of messages costs no open, folder check or close per line; each
// record is handed to the system in one write (no flush to the disk), so
// none is lost when the host ends abruptly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

class CActivityLog {
 public:
  // Prepares the day's file (see PrepareFile) without opening it.
  explicit CActivityLog(std::string_view folder);

  // Closes the day's file if open, builds today's path, makes sure the
  // folder exists and deletes today's file when it was last written more
  // than two whole days ago.
  void PrepareFile();
  // Appends "YYYY/MM/DD hh:mm:ss " + text + CR LF to today's file. A record
  // that cannot be written is lost: the next record prepares and opens the
  // file again (once), so a folder removed meanwhile is made again. The
  // folder and the file are opened without following a link at their
  // names (Platform::CStoreFolder). False when the record was lost.
  bool WriteLine(std::string_view text);
  // True the first time it is asked after a record was lost, so that the
  // job says once that its log cannot be written.
  bool TakeFirstLoss();

  std::string m_strFolder;
  std::string m_strPath;
  int32_t m_nDay;

 private:
  // Opens today's file through its folder.
  bool OpenFile();

  Platform::CAppendFile m_file;
  std::string m_strFileName;
  bool m_bLost = false;          // the last record could not be written
  bool m_bLossReported = false;  // TakeFirstLoss has said so once
};

// The log of the job the progress window shows: made (and prepared) for the
// window's first line, then kept with its file open for the window's later
// lines. CloseJobLog, when the window closes, closes the file and ends the
// job's log, so the next window prepares the folder and the day's file
// again (its base folder may have changed, or a stale file appeared).
CActivityLog& JobLog(bool bFirstLineOfWindow);
void CloseJobLog();

inline constexpr const char* kLogFolderName = "MAILLOG";
// Shown in the window and told to the listener (the log cannot take it)
// once per job whose log could not be written; the path is the day's file.
inline constexpr char kLogWriteFailedLine[] = "ログ書き込み失敗[%s]";
