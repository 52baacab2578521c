/*
 * Turns the library's progress calls into one terminal line that is redrawn in place. Listener
 * passes each call to OnProgress, which tracks the transfer's start and latest figures and lets
 * Draw print what FormatProgressLine builds from them. m_bOpen tells whether a transfer is running
 * and m_bShown whether its bar is on the screen; Erase acts only on the latter. Attach gives the
 * library a pointer to the object, so Detach has to run before the object goes away.
 */
#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void TARVEX_CALLBACK Listener(int64_t done, int64_t total, void* context) {
  static_cast<CProgressBar*>(context)->OnProgress(done, total, CProgressBar::Clock::now());
}

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  // Asked anew at each Draw, so a resized window is followed. A failed call or an implausibly
  // small width, such as 0, gives 80.
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return 80;
}

std::string FormatDuration(double seconds) {
  // Rounded to the nearest second: 59.6 becomes 60 and prints as 1:00, and 3725 prints as 1:02:05.
  const long total = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

}  // namespace

std::string FormatByteCount(int64_t nBytes) {
  if (nBytes < 1024) return std::to_string(nBytes < 0 ? 0 : nBytes) + " B";
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(nBytes) / 1024.0;
  size_t unit = 0;
  // Stops at the last unit, so larger counts stay in TiB. 1536 bytes never enter the loop and
  // print as 1.5 KiB.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string FormatProgressLine(int64_t nDone, int64_t nTotal, double seconds, int width) {
  const double rate = seconds > 0 ? static_cast<double>(nDone) / seconds : 0;
  std::string figures;
  double fraction = -1;
  if (nTotal > 0) {
    fraction = static_cast<double>(nDone) / static_cast<double>(nTotal);
    if (fraction > 1) fraction = 1;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    figures = FormatByteCount(nDone) + " / " + FormatByteCount(nTotal) + "  " + percent + "  " +
              FormatByteCount(static_cast<int64_t>(rate)) + "/s";
    if (nDone >= nTotal) {
      figures += "  " + FormatDuration(seconds) + " total";
    } else if (rate > 0) {
      figures += "  " + FormatDuration(static_cast<double>(nTotal - nDone) / rate) + " left";
    }
  } else {
    figures = FormatByteCount(nDone) + "  " + FormatByteCount(static_cast<int64_t>(rate)) + "/s";
  }
  // The bar takes what the figures leave of the line (one column spare, so
  // the terminal never wraps); without a total it is left out.
  const int barWidth = width - 1 - static_cast<int>(figures.size()) - 4;
  if (fraction < 0 || barWidth < 10) return figures;
  const int filled = static_cast<int>(fraction * barWidth);
  std::string bar = "[" + std::string(static_cast<size_t>(filled), '=');
  if (filled < barWidth) bar += '>' + std::string(static_cast<size_t>(barWidth - filled - 1), ' ');
  return bar + "]  " + figures;
}

CProgressBar::CProgressBar(std::FILE* stream, bool bWanted)
    : m_stream(stream), m_bEnabled(bWanted && isatty(fileno(stream)) == 1) {}

void CProgressBar::Attach(const CTarvexLibrary& library) {
  if (m_bEnabled && library.setProgressListener != nullptr) library.setProgressListener(&Listener, this);
}

void CProgressBar::Detach(const CTarvexLibrary& library) {
  if (m_bEnabled && library.setProgressListener != nullptr) library.setProgressListener(nullptr, nullptr);
  // A transfer that never reached its end leaves no half bar behind.
  Erase();
  m_bOpen = false;
}

void CProgressBar::OnProgress(int64_t nDone, int64_t nTotal, Clock::time_point now) {
  if (!m_bEnabled) return;
  if (!m_bOpen || nDone < m_nDone) {
    // The library first calls a while after a transfer began, so the start
    // is that first call; a failed transfer's bar is taken away.
    Erase();
    m_bOpen = true;
    m_start = now;
  }
  m_nDone = nDone;
  m_nTotal = nTotal;
  m_seconds = std::chrono::duration<double>(now - m_start).count();
  // An unknown total (-1) never counts as ended.
  const bool bEnded = nTotal >= 0 && nDone == nTotal;
  // A transfer that ends within kShowAfter is never drawn. Once shown, the bar is redrawn at each
  // call.
  if (m_bShown || now - m_start >= kShowAfter) {
    m_bShown = true;
    Draw();
    if (bEnded) {
      // The finished bar stays on its line.
      std::fputc('\n', m_stream);
      std::fflush(m_stream);
      m_bShown = false;
    }
  }
  if (bEnded) m_bOpen = false;
}

void CProgressBar::BeforeLine() {
  // Remembered before Erase, which clears m_bShown. AfterLine needs it to tell a bar taken off for
  // the line from one that was never there.
  m_bRedraw = m_bShown;
  Erase();
}

void CProgressBar::AfterLine() {
  if (!m_bRedraw || !m_bOpen) return;
  m_bRedraw = false;
  m_bShown = true;
  Draw();
}

void CProgressBar::Draw() {
  const std::string line = FormatProgressLine(m_nDone, m_nTotal, m_seconds, TerminalColumns(m_stream));
  std::fprintf(m_stream, "\r\033[K%s", line.c_str());
  std::fflush(m_stream);
}

void CProgressBar::Erase() {
  if (!m_bShown) return;
  std::fputs("\r\033[K", m_stream);
  std::fflush(m_stream);
  m_bShown = false;
}
