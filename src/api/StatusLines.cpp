// The list of every status line, and the outcome-to-line mappings over it.
#include "api/StatusLines.h"

#include "pop3/PopOutcome.h"
#include "ui/ReportStatus.h"

namespace StatusLines {

namespace {

#define TARVEX_STATUS_LINE_ENTRY(name, documented, text) Entry{#name, name, Documented::documented},
constexpr Entry kEntries[] = {TARVEX_STATUS_LINES(TARVEX_STATUS_LINE_ENTRY)};
#undef TARVEX_STATUS_LINE_ENTRY

}  // namespace

std::span<const Entry> All() { return kEntries; }

const char* PopOutcomeLine(PopOutcome eOutcome) {
  switch (eOutcome) {
    case PopOutcome::kLoggedIn:
    case PopOutcome::kCancelled:
      return nullptr;
    case PopOutcome::kConnectTimedOut:
      return kPopConnectTimedOut;
    case PopOutcome::kUserRefused:
      return kPopUserRefused;
    case PopOutcome::kPasswordRefused:
      return kPopPasswordRefused;
    case PopOutcome::kTlsFailed:
      return kTlsFailed;
  }
  return nullptr;
}

}  // namespace StatusLines

const char* TlsFailureText(Platform::TlsFailure eFailure) {
  using Platform::TlsFailure;
  switch (eFailure) {
    case TlsFailure::kNone:
      return "";
    case TlsFailure::kUnavailable:
      return StatusLines::kTlsUnavailable;
    case TlsFailure::kCaFile:
      return StatusLines::kTlsCaFile;
    case TlsFailure::kUntrusted:
      return StatusLines::kTlsUntrusted;
    case TlsFailure::kHostName:
      return StatusLines::kTlsHostName;
    case TlsFailure::kExpired:
      return StatusLines::kTlsExpired;
    case TlsFailure::kHandshake:
      return StatusLines::kTlsHandshake;
    case TlsFailure::kTimedOut:
      return StatusLines::kTlsTimedOut;
    case TlsFailure::kClosed:
      return StatusLines::kTlsClosed;
    case TlsFailure::kNotOffered:
      return StatusLines::kTlsNotOffered;
    case TlsFailure::kInjected:
      return StatusLines::kTlsInjected;
    case TlsFailure::kBroken:
      return StatusLines::kTlsBroken;
  }
  return "";
}

void ReportPopLogin(CDlgMsg& window, const PopLoginOutcome& outcome) {
  if (outcome.eOutcome == PopOutcome::kTlsFailed) {
    ReportStatus(window, StatusLines::kTlsFailed, TlsFailureText(outcome.eTlsFailure));
    return;
  }
  if (const char* line = StatusLines::PopOutcomeLine(outcome.eOutcome)) ReportStatusText(window, line);
}
