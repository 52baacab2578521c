/*
 * Receives the library's status lines through a C callback whose context pointer is the printer
 * itself. Each line is converted to UTF-8, printed, and then stored without its time stamp for the
 * CallReported queries. The printer must stay alive while it is registered, so Detach comes before
 * its destruction.
 */
#include "StatusPrinter.h"

#include <algorithm>

#include "Charset.h"
#include "ProgressBar.h"
#include "TerminalText.h"

namespace {

void Listener(const char* line, void* context) {
  static_cast<CStatusPrinter*>(context)->OnLine(line);
}

}  // namespace

void CStatusPrinter::Attach(const CTarvexLibrary& library) { library.setStatusListener(&Listener, this); }

void CStatusPrinter::Detach(const CTarvexLibrary& library) { library.setStatusListener(nullptr, nullptr); }

void CStatusPrinter::OnLine(const char* line) {
  std::string text = Cp932ToUtf8(line == nullptr ? "" : line);
  if (m_pBar != nullptr) m_pBar->BeforeLine();
  // Escaping applies to the printed copy only, so the stored line still compares equal to a plain
  // message.
  std::fprintf(m_stream, "%s\n", EscapeForTerminal(text, false).c_str());
  std::fflush(m_stream);
  if (m_pBar != nullptr) m_pBar->AfterLine();
  // List lines begin with the local time "hh:mm:ss ".
  if (text.size() >= 9 && text[2] == ':' && text[5] == ':' && text[8] == ' ') text.erase(0, 9);
  m_callLines.push_back(std::move(text));
}

bool CStatusPrinter::CallReportedStarting(const std::string& prefix) const {
  return std::any_of(m_callLines.begin(), m_callLines.end(),
                     [&prefix](const std::string& line) { return line.starts_with(prefix); });
}

bool CStatusPrinter::CallReported(const std::string& message) const {
  return std::find(m_callLines.begin(), m_callLines.end(), message) != m_callLines.end();
}
