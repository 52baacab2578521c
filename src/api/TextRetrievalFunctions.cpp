// The exports that read today's mail as text: RecvPopSubjectText (the
// subject decoded), RecvPopMailText (the text of any mail) and RecvPopUidl
// (the server's unique id). They sit beside RecvPopSubject and RecvPopMail,
// whose results stay as they always were, on the same connection and
// window. Every text is Shift_JIS (code page 932); a character it cannot
// hold is "〓", and one status line says how many there were.
#include <cstdint>
#include <string>

#include "api/CallAdmission.h"
#include "api/ConnectionState.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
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
  ReportStatus(g_dlgMsg, "Shift_JISにない文字%lu個を〓に置換 No.%d", static_cast<unsigned long>(count),
               static_cast<int>(number));
}

}  // namespace

extern "C" {

TARVEX_API char* RecvPopSubjectText(int32_t number) {
  if (!LibraryUsable()) return EmptyHostString();
  const CExportCall call(ExportRole::kPopCall, "RecvPopSubjectText");
  if (!call.Admitted()) return EmptyHostString();
  try {
    std::string header;
    if (!g_popClient.GetHeader(number, header)) {
      g_popSucceeded = 0;
      ReportStatus(g_dlgMsg, "サブジェクト取得失敗 No.%d", static_cast<int>(number));
      return EmptyHostString();
    }
    const Platform::Cp932Conversion subject = MessageContents::HeaderTextAsCp932(Retrieval::SubjectWithoutLeadingBlanks(header));
    ReportStatus(g_dlgMsg, "メール[%s]", subject.strText.c_str());
    ReportUnmappable(subject.nUnmappable, number);
    return Platform::AllocHostString(subject.strText);
  } catch (...) {
    g_popSucceeded = 0;
    return EmptyHostString();
  }
}

TARVEX_API char* RecvPopMailText(int32_t number) {
  if (!LibraryUsable()) return EmptyHostString();
  const CExportCall call(ExportRole::kPopCall, "RecvPopMailText");
  if (!call.Admitted()) return EmptyHostString();
  try {
    Retrieval::FetchedMessage fetched;
    if (!Retrieval::FetchMessage(number, fetched)) return EmptyHostString();
    CMimePart message;
    Retrieval::ParseInPlace(fetched, message, Retrieval::EndLine::kLeftOut);
    const MessageContents::MessageText text = MessageContents::FindMessageText(message);
    // A damaged message gives what could be read, and says so; the host
    // decides whether that is enough.
    if (!CollectMimeDefects(message).empty()) ReportStatus(g_dlgMsg, "メール破損 No.%d", static_cast<int>(number));
    if (!text.bFound) {
      ReportStatus(g_dlgMsg, "本文がありませんでした No.%d", static_cast<int>(number));
      return EmptyHostString();
    }
    if (!text.conversion.bKnownCharset) {
      ReportStatus(g_dlgMsg, "不明な文字コード[%s] No.%d", text.strCharset.c_str(), static_cast<int>(number));
    }
    ReportUnmappable(text.conversion.nUnmappable, number);
    return Platform::AllocHostString(text.conversion.strText);
  } catch (...) {
    Retrieval::ReportRetrievalFailure(number);
    return EmptyHostString();
  }
}

TARVEX_API char* RecvPopUidl(int32_t number) {
  if (!LibraryUsable()) return EmptyHostString();
  const CExportCall call(ExportRole::kPopCall, "RecvPopUidl");
  if (!call.Admitted()) return EmptyHostString();
  try {
    std::string uid;
    if (g_popClient.GetUniqueId(number, uid)) return Platform::AllocHostString(uid);
    // A refusal on a live connection is a server without UIDL (or without
    // that message): nothing to report. A dialogue that failed is a failure.
    if (g_popClient.State() != PopState::kTransaction) {
      g_popSucceeded = 0;
      ReportStatus(g_dlgMsg, "UIDL取得失敗 No.%d", static_cast<int>(number));
    }
    return EmptyHostString();
  } catch (...) {
    g_popSucceeded = 0;
    return EmptyHostString();
  }
}

}  // extern "C"
