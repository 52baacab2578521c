// The exports that read today's mail as text: RecvPopSubjectText (the
// subject decoded), RecvPopMailText (the text of any mail) and RecvPopUidl
// (the server's unique id). They sit beside RecvPopSubject and RecvPopMail,
// whose results stay as they always were, on the same connection and
// window. Every text is Shift_JIS (code page 932); a character it cannot
// hold is "〓", and one status line says how many there were.
#include <cstdint>
#include <string>

#include "api/ExportFrame.h"
#include "api/RetrievalSupport.h"
#include "mime/MessageContents.h"
#include "mime/MimeDefect.h"
#include "mime/MimePart.h"
#include "platform/HostString.h"
#include "pop3/PopClient.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

void ReportUnmappable(size_t count, int32_t number) {
  if (count == 0) return;
  ReportStatus(g_dlgMsg, StatusLines::kUnmappable, static_cast<unsigned long>(count),
               static_cast<int>(number));
}

}  // namespace

extern "C" {

TARVEX_API char* RecvPopSubjectText(int32_t number) {
  const auto failureLine = [number] {
    ReportStatus(g_dlgMsg, StatusLines::kSubjectFailed, static_cast<int>(number));
  };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopSubjectText", failureLine, [number](CExportRun& run) -> char* {
    std::string header;
    if (!g_popClient.GetHeader(number, header)) {
      run.Fail();
      return EmptyHostString();
    }
    const Platform::Cp932Conversion subject = MessageContents::HeaderTextAsCp932(Retrieval::SubjectWithoutLeadingBlanks(header));
    ReportStatus(g_dlgMsg, StatusLines::kSubject, subject.strText.c_str());
    ReportUnmappable(subject.nUnmappable, number);
    return Platform::AllocHostString(subject.strText);
  });
}

TARVEX_API char* RecvPopMailText(int32_t number) {
  const auto failureLine = [number] { Retrieval::ReportFetchFailure(number); };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopMailText", failureLine, [number](CExportRun& run) -> char* {
    Retrieval::FetchedMessage fetched;
    if (!Retrieval::FetchMessage(run, number, fetched)) return EmptyHostString();
    CMimePart message;
    Retrieval::ParseInPlace(fetched, message, Retrieval::Reading::kExtensions);
    const MessageContents::MessageText text = MessageContents::FindMessageText(message);
    // A damaged message gives what could be read, and says so; the host
    // decides whether that is enough.
    if (!CollectMimeDefects(message).empty()) ReportStatus(g_dlgMsg, StatusLines::kDamaged, static_cast<int>(number));
    if (!text.bFound) {
      ReportStatus(g_dlgMsg, StatusLines::kNoText, static_cast<int>(number));
      return EmptyHostString();
    }
    if (!text.conversion.bKnownCharset) {
      ReportStatus(g_dlgMsg, StatusLines::kUnknownCharset, text.strCharset.c_str(), static_cast<int>(number));
    }
    ReportUnmappable(text.conversion.nUnmappable, number);
    return Platform::AllocHostString(text.conversion.strText);
  });
}

TARVEX_API char* RecvPopUidl(int32_t number) {
  const auto failureLine = [number] {
    ReportStatus(g_dlgMsg, StatusLines::kUidlFailed, static_cast<int>(number));
  };
  return ExportFrame::Run(ExportRole::kPopCall, "RecvPopUidl", failureLine, [number](CExportRun& run) -> char* {
    std::string uid;
    const int result = g_popClient.GetUniqueId(number, uid);
    if (result == 1) return Platform::AllocHostString(uid);
    // A refusal on a live connection is a server without UIDL (or without
    // that message): nothing to report. A dialogue that failed is a
    // failure, and so is an answer that is no id of this message.
    if (result == CPopClient::kUidlInvalid || g_popClient.State() != PopState::kTransaction) run.Fail();
    return EmptyHostString();
  });
}

}  // extern "C"
