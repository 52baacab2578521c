// The list of every status line, and the outcome-to-line mappings over it.
#include "api/StatusLines.h"

#include <cstdio>

#include "mime/SmtpMessage.h"
#include "pop3/PopOutcome.h"
#include "smtp/SmtpResult.h"
#include "smtp/SmtpSession.h"
#include "ui/ActivityLog.h"
#include "ui/ReportStatus.h"

namespace StatusLines {

namespace {

#define TARVEX_STATUS_LINE_ENTRY(name, documented, text) Entry{#name, name, Documented::documented},
constexpr Entry kEntries[] = {TARVEX_STATUS_LINES(TARVEX_STATUS_LINE_ENTRY)};
#undef TARVEX_STATUS_LINE_ENTRY

}  // namespace

std::span<const Entry> All() { return kEntries; }

// The log's line is said below the exports; the table keeps it with the
// others so that README is held to it.
static_assert(std::string_view(kLogWriteFailed) == std::string_view(kLogWriteFailedLine));

const char* PopOutcomeLine(PopOutcome eOutcome) {
  switch (eOutcome) {
    case PopOutcome::kLoggedIn:
    case PopOutcome::kCancelled:
      return nullptr;
    case PopOutcome::kConnectTimedOut:
    case PopOutcome::kNoAnswer:
      return kPopConnectTimedOut;
    case PopOutcome::kUserRefused:
      return kPopUserRefused;
    case PopOutcome::kPasswordRefused:
      return kPopPasswordRefused;
    case PopOutcome::kTlsFailed:
      return kTlsFailed;
    case PopOutcome::kOAuth2Refused:
      return kOAuth2Failed;
    case PopOutcome::kOAuth2NotOffered:
      return kOAuth2NotOffered;
    case PopOutcome::kServerUnproven:
      return kServerUnproven;
  }
  return nullptr;
}

const char* SmtpOutcomeLine(SmtpStep eStep, SmtpOutcome eOutcome) {
  switch (eOutcome) {
    case SmtpOutcome::kSuccess:
    case SmtpOutcome::kNoReply:
    // The composer's checks have said why before anything was sent.
    case SmtpOutcome::kNotSendable:
    case SmtpOutcome::kAttachmentUnreadable:
      return nullptr;
    case SmtpOutcome::kRefused:
      return eStep == SmtpStep::kMail ? kSmtpRefused : nullptr;
    // The mail went out whole and was never confirmed: it was not accepted.
    case SmtpOutcome::kClosedAfterData:
      return eStep == SmtpStep::kConnect ? nullptr : kSmtpClosedAfterData;
    case SmtpOutcome::kUnansweredAfterData:
      return eStep == SmtpStep::kConnect ? nullptr : kSmtpUnansweredAfterData;
    // An attachment is read as it is sent: one that failed part way has
    // ended the connection without the end of the data, and the server
    // drops the mail.
    case SmtpOutcome::kAttachmentCutShort:
      return eStep == SmtpStep::kConnect ? nullptr : kFileUnread;
    case SmtpOutcome::kTlsFailed:
      return eStep == SmtpStep::kConnect ? kTlsFailed : nullptr;
    case SmtpOutcome::kLoginRefused:
      return eStep == SmtpStep::kConnect ? kSmtpAuthFailed : nullptr;
    // Found before MAIL FROM, on a mail's step only.
    case SmtpOutcome::kTooLarge:
      return eStep == SmtpStep::kConnect ? nullptr : kSmtpTooLarge;
  }
  return nullptr;
}

const char* SmtpMessageProblemLine(SmtpMessageProblem eProblem) {
  switch (eProblem) {
    case SmtpMessageProblem::kNone:
      return nullptr;
    case SmtpMessageProblem::kSubjectLineBreak:
      return kSubjectLineBreak;
    case SmtpMessageProblem::kAddressUnsafe:
      return kAddressUnsafe;
    case SmtpMessageProblem::kNameUnsafe:
      return kHeaderUnsafe;
    case SmtpMessageProblem::kAttachmentNameUnsafe:
      return kAttachmentNameUnsafe;
    case SmtpMessageProblem::kAttachmentNameUnconvertible:
      return kAttachmentNameUnconvertible;
    case SmtpMessageProblem::kAttachmentUnreadable:
      return kFileUnreadable;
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
  // The documented line stays as it was; its cause comes first.
  if (outcome.eOutcome == PopOutcome::kNoAnswer) ReportStatus(window, StatusLines::kConnectFailed, StatusLines::kCauseNoAnswer);
  if (outcome.eOutcome == PopOutcome::kTlsFailed) {
    ReportStatus(window, StatusLines::kTlsFailed, TlsFailureText(outcome.eTlsFailure));
    return;
  }
  if (outcome.eOutcome == PopOutcome::kOAuth2Refused) {
    // The status the server named, else its refusal.
    const std::string reason = !outcome.strAuthStatus.empty() ? PrintableReply(outcome.strAuthStatus)
                                                              : PrintableReply(outcome.strReply);
    ReportStatus(window, StatusLines::kOAuth2Failed, reason.c_str());
    return;
  }
  if (const char* line = StatusLines::PopOutcomeLine(outcome.eOutcome)) ReportStatusText(window, line);
  // The documented line first; then why, in the server's words.
  if ((outcome.eOutcome == PopOutcome::kUserRefused || outcome.eOutcome == PopOutcome::kPasswordRefused) &&
      !outcome.strReply.empty()) {
    ReportStatus(window, StatusLines::kPopAuthRefused, PrintableReply(outcome.strReply).c_str());
  }
}

std::string PrintableReply(std::string_view reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
  std::string text;
  for (const char ch : reply) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    } else {
      text += ch;
    }
  }
  return text;
}

namespace {

void ReportSmtpLoginFailure(CDlgMsg& window, const CSmtpResult& result, const CSmtpSession& session) {
  switch (session.LoginFailure()) {
    case SmtpLoginFailure::kOAuth2Refused: {
      const std::string reason = PrintableReply(!session.AuthStatus().empty() ? session.AuthStatus() : result.Reply());
      ReportStatus(window, StatusLines::kOAuth2Failed, reason.c_str());
      return;
    }
    case SmtpLoginFailure::kOAuth2NotOffered:
      ReportStatusText(window, StatusLines::kOAuth2NotOffered);
      return;
    case SmtpLoginFailure::kServerUnproven:
      ReportStatusText(window, StatusLines::kServerUnproven);
      return;
    case SmtpLoginFailure::kNone:
    case SmtpLoginFailure::kRefused:
      break;
  }
  // The server's reason, when it gave one.
  if (result.Reply().empty()) {
    ReportStatusText(window, StatusLines::kSmtpAuthFailed);
  } else {
    ReportStatus(window, StatusLines::kSmtpAuthRefused, PrintableReply(result.Reply()).c_str());
  }
}

}  // namespace

void ReportSmtpOutcome(CDlgMsg& window, StatusLines::SmtpStep eStep, const CSmtpResult& result,
                       const CSmtpSession& session) {
  const char* line = StatusLines::SmtpOutcomeLine(eStep, result.Outcome());
  if (line == nullptr) return;
  // Each line's own argument; the formats are the table's, checked there.
  switch (result.Outcome()) {
    case SmtpOutcome::kTlsFailed:
      ReportStatus(window, StatusLines::kTlsFailed, TlsFailureText(session.TlsFailure()));
      return;
    case SmtpOutcome::kRefused:
      ReportStatus(window, StatusLines::kSmtpRefused, PrintableReply(result.Reply()).c_str());
      return;
    case SmtpOutcome::kAttachmentCutShort:
      ReportStatus(window, StatusLines::kFileUnread, session.UnreadFile().c_str());
      return;
    case SmtpOutcome::kLoginRefused:
      ReportSmtpLoginFailure(window, result, session);
      return;
    case SmtpOutcome::kTooLarge:
      ReportStatus(window, StatusLines::kSmtpTooLarge, static_cast<unsigned long long>(session.MessageSize()),
                   static_cast<unsigned long long>(session.ServerSizeLimit()));
      return;
    default:
      ReportStatusText(window, line);
      return;
  }
}

void ReportSmtpConnectCause(CDlgMsg& window, const CSmtpSession& session) {
  const char* cause = nullptr;
  switch (session.ConnectCause()) {
    case SmtpConnectCause::kNone:
      return;
    case SmtpConnectCause::kNameNotFound:
      cause = StatusLines::kCauseNameNotFound;
      break;
    case SmtpConnectCause::kRefused:
      cause = StatusLines::kCauseRefused;
      break;
    case SmtpConnectCause::kNoAnswer:
      cause = StatusLines::kCauseNoAnswer;
      break;
  }
  ReportStatus(window, StatusLines::kConnectFailed, cause);
}

void ReportSmtpMessageProblem(CDlgMsg& window, SmtpMessageProblem eProblem, std::string_view detail) {
  const char* line = StatusLines::SmtpMessageProblemLine(eProblem);
  if (line == nullptr) return;
  if (eProblem == SmtpMessageProblem::kSubjectLineBreak) {
    ReportStatusText(window, line);
    return;
  }
  std::string shown(detail);
  for (char& c : shown) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  // Every other problem's line is a format for the one value.
  ReportStatus(window, line, shown.c_str());
}
