// The progress bar of the tarvex command: bytes, percentage, rate and time
// left of the message in transfer, on one terminal line that is drawn over
// and over. A transfer shows it only once it has lasted kShowAfter, so that
// quick jobs print exactly what they printed before; a stream that is not a
// terminal never shows it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "TarvexLibrary.h"

class CProgressBar {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kShowAfter{1000};

  // Draws on 'stream' only when 'bWanted' and the stream is a terminal.
  CProgressBar(std::FILE* stream, bool bWanted);

  // Registers with the library (when it has the progress listener);
  // Detach undoes it and ends a bar left open.
  void Attach(const CTarvexLibrary& library);
  void Detach(const CTarvexLibrary& library);

  // The listener itself. A call whose count is below the last one, or the
  // first after a transfer ended, starts a new transfer.
  void OnProgress(int64_t nDone, int64_t nTotal, Clock::time_point now);

  // Around a line printed on the same stream: the bar is taken off the
  // line first and drawn again below it.
  void BeforeLine();
  void AfterLine();

  bool Enabled() const { return m_bEnabled; }

 private:
  void Draw();
  void Erase();

  std::FILE* m_stream;
  bool m_bEnabled;
  bool m_bOpen = false;   // a transfer is under way
  bool m_bShown = false;  // its bar is on the screen
  bool m_bRedraw = false;  // it was, before the line now printed
  Clock::time_point m_start;
  int64_t m_nDone = 0;
  int64_t m_nTotal = -1;
  double m_seconds = 0;
};

// One bar line of 'width' columns: "[=====>    ]  1.2 MiB / 2.0 MiB  60%
// 345.0 KiB/s  0:02 left"; without a total (-1) only the bytes and the rate.
std::string FormatProgressLine(int64_t nDone, int64_t nTotal, double seconds, int width);
// "512 B", "1.5 KiB", "20.0 MiB", "1.2 GiB".
std::string FormatByteCount(int64_t nBytes);
