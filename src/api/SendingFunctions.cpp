// The sending functions: a connection for several text mails
// (ConnectSmtpServer, SendSmtpMail, DisConnectSmtpServer) and one file as a
// mail in a single call (SendSMTPMailFile, with POP before SMTP).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "api/CallAdmission.h"
#include "api/ConnectionState.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
#include "api/JapaneseText.h"
#include "api/ProgressSequences.h"
#include "api/SmtpCredentials.h"
#include "codec/EncodedWords.h"
#include "common/ServerAddress.h"
#include "dialup/DialUp.h"
#include "platform/FileSystem.h"
#include "pop3/PopClient.h"
#include "mime/SmtpMessage.h"
#include "smtp/SmtpSession.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"
#include "ui/TransferProgress.h"

namespace {

constexpr int kPopPort = 110;

// The Subject value of a text mail: the Shift_JIS subject as ISO-2022-JP
// encoded words of at most 75 characters on folded lines (a long subject
// would otherwise make a header line longer than servers take), or empty
// for an empty subject. False when it does not convert.
bool EncodeSubject(const std::string& subject, std::string& value) {
  value.clear();
  return Codec::AppendSjisAsIso2022JpWords(value, JapaneseTextDetail::UpToNul(subject), "\r\n ");
}

// The server's reply for a status line: without its last line end, every
// control character written as an escape, so that nothing the server sends
// can break or forge a line of the window or the log.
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

// An attachment is read as it is sent: one that failed part way has ended
// the connection without the end of the data, and the server drops the
// mail.
void ReportUnreadFile(const CSmtpSession& session) {
  if (session.UnreadFile().empty()) return;
  ReportStatus(g_dlgMsg, "[%s]の読み込みに失敗したため送信を中止しました。", session.UnreadFile().c_str());
}

// The file attachment as both kinds of mail carry it: named by its path,
// typed by its extension when composed.
CSmtpAttachment FileAttachment(const std::string& path) {
  CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
  attachment.SetContent(path);
  return attachment;
}

int32_t SendSmtpMailOnce(const std::string& sender, const std::string& recipient, const std::string& subject,
                         const std::string& body, const std::string& attachmentPath) {
  CSmtpMessage message;
  CSmtpMsgPart text(nullptr, "text/plain", "iso-2022-jp");
  text.m_nEncoding = kEncoding7bit;

  // The model takes a folded subject; the host's own must hold no break.
  if (subject.find_first_of("\r\n") != std::string::npos) {
    ReportStatusText(g_dlgMsg, "件名に改行があります。");
    return 0;
  }
  // Text that does not convert would go out empty: refuse it instead.
  std::string subjectValue;
  if (!EncodeSubject(subject, subjectValue)) {
    ReportStatusText(g_dlgMsg, "件名に変換できない文字があるため送信しません。");
    return 0;
  }
  std::string bodyJis;
  if (SjisToIso2022Jp(body, bodyJis) == 0) {
    ReportStatusText(g_dlgMsg, "本文に変換できない文字があるため送信しません。");
    return 0;
  }

  message.m_strSender = sender;
  message.m_strTo = recipient;
  // The subject as the host gave it, for the checks; it goes out encoded.
  message.m_strSubject = subject;
  text.SetContent(bodyJis);
  message.AddBody(text);

  if (!attachmentPath.empty()) {
    Platform::FileStatus status;
    if (!Platform::GetFileStatus(attachmentPath, status)) {
      ReportStatus(g_dlgMsg, "[%s]がありません。", attachmentPath.c_str());
      return 0;
    }
    CSmtpAttachment attachment = FileAttachment(attachmentPath);
    attachment.m_bEncodeName = true;
    message.AddAttachment(attachment);
    message.m_bRequireAttachments = true;
  }
  message.m_strMessageId = CSmtpMessage::MakeMessageId(sender);

  std::string problem;
  if (!message.Validate(problem)) {
    ReportStatusText(g_dlgMsg, problem);
    return 0;
  }
  message.m_strSubject = subjectValue;

  ReportStatus(g_dlgMsg, "SMTP [%s]メール送信中...", subject.c_str());
  const CSmtpResult sent = g_smtpSession.SendMessage(message);
  ReportUnreadFile(g_smtpSession);
  if (sent.Outcome() == SmtpOutcome::kRefused) {
    ReportStatus(g_dlgMsg, "SMTP 送信拒否[%s]", PrintableReply(sent.Reply()).c_str());
  }
  if (!sent.Succeeded()) return 0;
  ReportStatusText(g_dlgMsg, "SMTP 送信完了");
  return 1;
}

// POP before SMTP: log in and out at once. True when the login worked.
bool PopBeforeSmtp(const std::string& popHost, const std::string& popUser, std::string_view popPassword) {
  auto pop = std::make_unique<CPopClient>();
  ReportStatus(g_dlgMsg, StatusLines::kPopBeforeSmtp, popHost.c_str());
  Common::ServerEndpoint endpoint;
  if (!Common::ParseServerEndpoint(popHost, Common::MailProtocol::kPop3, kPopPort, endpoint)) {
    ReportStatusText(g_dlgMsg, StatusLines::kBadAddress);
    ReportStatusText(g_dlgMsg, StatusLines::kPopBeforeSmtpFailed);
    return false;
  }
  pop->SetSecurity(endpoint.eSecurity);
  const PopLoginOutcome outcome = pop->Login(endpoint.strHost, endpoint.nPort, popUser, popPassword);
  if (!outcome) {
    ReportPopLogin(g_dlgMsg, outcome);
    ReportStatusText(g_dlgMsg, StatusLines::kPopBeforeSmtpFailed);
    return false;
  }
  ReportStatusText(g_dlgMsg, StatusLines::kPopBeforeSmtpDone);
  pop->Quit();
  return true;
}

int32_t SendFileAsMail(int32_t dialUp, const std::string& smtpHost, const std::string& sender,
                       const std::string& recipient, const std::string& popHost, const std::string& popUser,
                       std::string_view popPassword, const std::string& subject, const std::string& filePath) {
  CSmtpSession session;
  session.SetTransferProgress(&g_transferProgress);
  CSmtpMessage message;
  int32_t result = 0;

  Platform::FileStatus status;
  if (!Platform::GetFileStatus(filePath, status)) {
    ReportStatus(g_dlgMsg, "%s ファイルがありません。", filePath.c_str());
    return 0;
  }

  // The model takes a folded subject; the host's own must hold no break.
  if (subject.find_first_of("\r\n") != std::string::npos) {
    ReportStatusText(g_dlgMsg, "件名に改行があります。");
    return 0;
  }
  message.m_strSender = sender;
  message.m_strTo = recipient;
  message.m_strSubject = subject;
  message.AddAttachment(FileAttachment(filePath));
  message.m_bRequireAttachments = true;
  std::string problem;
  if (!message.Validate(problem)) {
    ReportStatusText(g_dlgMsg, problem);
    return 0;
  }

  // The address and the credentials are checked before anything is dialled
  // or sent.
  Common::ServerEndpoint endpoint;
  if (!Common::ParseServerEndpoint(smtpHost, Common::MailProtocol::kSmtp, 0, endpoint)) {
    ReportStatusText(g_dlgMsg, "サーバーのアドレスが正しくありません");
    return 0;
  }
  if (!PrepareSmtpSession(session, endpoint, g_dlgMsg)) return 0;

  if (dialUp != 0 && !DialFirstEntry(g_dlgMsg)) return 0;
  if (!popHost.empty() && !PopBeforeSmtp(popHost, popUser, popPassword)) return 0;

  ReportStatus(g_dlgMsg, "SMTP[%s] ログイン中...", smtpHost.c_str());
  const CSmtpResult connected = session.Connect(endpoint.strHost, endpoint.nPort);
  if (!connected.Succeeded()) {
    ReportSmtpConnectFailure(session, connected, g_dlgMsg);
    ReportStatusText(g_dlgMsg, "SMTP ログイン失敗");
    return 0;
  }
  ReportStatus(g_dlgMsg, "SMTP [%s]メール送信中...", subject.c_str());
  if (session.SendMessage(message).Succeeded()) {
    ReportStatusText(g_dlgMsg, "SMTP 送信完了");
    result = 1;
  }
  ReportUnreadFile(session);
  session.Close();
  return result;
}

}  // namespace

extern "C" {

TARVEX_API int32_t ConnectSmtpServer(int32_t dialUp, const char* host) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kSmtpConnect, "ConnectSmtpServer");
  if (!call.Admitted()) return 0;
  try {
    OpenProgressWindow(kTitleSending);
    g_smtpSucceeded = 1;
    g_smtpDialUp = dialUp;
    if (dialUp != 0 && !DialFirstEntry(g_dlgMsg)) {
      g_smtpSucceeded = 0;
      return 0;
    }
    const std::string address = ArgumentText(host);
    ReportStatus(g_dlgMsg, "ログイン[%s]...", address.c_str());
    Common::ServerEndpoint endpoint;
    if (!Common::ParseServerEndpoint(address, Common::MailProtocol::kSmtp, 0, endpoint)) {
      ReportStatusText(g_dlgMsg, "サーバーのアドレスが正しくありません");
      g_smtpSucceeded = 0;
      return 0;
    }
    if (!PrepareSmtpSession(g_smtpSession, endpoint, g_dlgMsg)) {
      g_smtpSucceeded = 0;
      return 0;
    }
    const CSmtpResult connected = g_smtpSession.Connect(endpoint.strHost, endpoint.nPort);
    if (!connected.Succeeded()) {
      ReportSmtpConnectFailure(g_smtpSession, connected, g_dlgMsg);
      g_smtpSucceeded = 0;
      return 0;
    }
    return 1;
  } catch (...) {
    g_smtpSucceeded = 0;
    return 0;
  }
}

TARVEX_API int32_t SendSmtpMail(const char* sender, const char* recipient, const char* subject,
                                const char* body, const char* attachmentPath) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kSmtpCall, "SendSmtpMail");
  if (!call.Admitted()) return 0;
  try {
    const int32_t result = SendSmtpMailOnce(ArgumentText(sender), ArgumentText(recipient),
                                            ArgumentText(subject), ArgumentText(body), ArgumentText(attachmentPath));
    // A mail that was not sent fails the whole job, whatever follows.
    if (result == 0) g_smtpSucceeded = 0;
    return result;
  } catch (...) {
    g_smtpSucceeded = 0;
    return 0;
  }
}

TARVEX_API int32_t DisConnectSmtpServer(void) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kSmtpDisconnect, "DisConnectSmtpServer");
  if (!call.Admitted()) return call.Cancels() ? 1 : 0;
  int32_t closed = 0;
  if (g_callAdmission.TakeCancelClose(ExportRole::kSmtpDisconnect, closed)) return closed;
  try {
    g_smtpSession.Close();
    ReportStatusText(g_dlgMsg, "終了...");
    return CloseProgressWindow(g_smtpDialUp, g_smtpSucceeded);
  } catch (...) {
    return 0;
  }
}

TARVEX_API int32_t SendSMTPMailFile(int32_t dialUp, const char* smtpHost, const char* sender,
                                    const char* recipient, const char* popHost, const char* popUser,
                                    const char* popPassword, const char* subject, const char* filePath) {
  if (!LibraryUsable()) return 0;
  const CExportCall call(ExportRole::kSendFile, "SendSMTPMailFile");
  if (!call.Admitted()) return 0;
  int32_t result = 0;
  try {
    OpenProgressWindow(kTitleSending);
    result = SendFileAsMail(dialUp, ArgumentText(smtpHost), ArgumentText(sender), ArgumentText(recipient),
                            ArgumentText(popHost), ArgumentText(popUser), SecretArgument(popPassword),
                            ArgumentText(subject), ArgumentText(filePath));
  } catch (...) {
    result = 0;
  }
  try {
    CloseProgressWindow(dialUp, result);
  } catch (...) {
  }
  return result;
}

}  // extern "C"
