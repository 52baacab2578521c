// Prints the library's status lines on stderr as they come, in UTF-8, and
// keeps the lines of the call in progress so that a command can tell an
// empty result from a failed one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "TarvexLibrary.h"

class CProgressBar;

class CStatusPrinter {
 public:
  explicit CStatusPrinter(std::FILE* stream = stderr) : m_stream(stream) {}

  // Registers with the library; Detach undoes it.
  void Attach(const CTarvexLibrary& library);
  void Detach(const CTarvexLibrary& library);

  // Forget the lines seen so far (call before each exported function).
  void BeginCall() { m_callLines.clear(); }
  // True when a line of the current call has exactly this message (the part
  // after the "hh:mm:ss " time stamp), in UTF-8.
  bool CallReported(const std::string& message) const;
  // The same for a line that starts with 'prefix'.
  bool CallReportedStarting(const std::string& prefix) const;

  // A progress bar on the same stream, taken off its line for each status
  // line (null: none). Not owned.
  void SetProgressBar(CProgressBar* pBar) { m_pBar = pBar; }

  // The listener itself: 'line' is CP932.
  void OnLine(const char* line);

 private:
  std::FILE* m_stream;
  CProgressBar* m_pBar = nullptr;
  std::vector<std::string> m_callLines;  // UTF-8, without the time stamp
};
