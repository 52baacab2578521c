// The sending functions: a connection for several text mails
// (ConnectSmtpServer, SendSmtpMail, DisConnectSmtpServer) and one file as a
// mail in a single call (SendSMTPMailFile, with POP before SMTP).
#include <memory>
#include <string>

#include "api/ConnectionState.h"
#include "api/ExportTexts.h"
#include "api/Globals.h"
#include "api/JapaneseText.h"
#include "api/ProgressSequences.h"
#include "common/ServerAddress.h"
#include "dialup/DialUp.h"
#include "platform/FileSystem.h"
#include "pop3/PopClient.h"
#include "smtp/Base64Coder.h"
#include "smtp/SmtpMessage.h"
#include "smtp/SmtpSession.h"
#include "tarvex.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

constexpr int kPopPort = 110;

// The Subject value of a text mail: the Shift_JIS subject as one
// ISO-2022-JP encoded word, or empty for an empty subject.
std::string EncodeSubject(const std::string& iso2022jp) {
  CBase64Coder coder;
  coder.EncodeString(iso2022jp.c_str());
  const std::string base64(coder.GetEncoded(), coder.GetEncodedLength());
  if (base64.empty()) return std::string();
  return "=?ISO-2022-JP?B?" + base64 + "?=";
}

// The file attachment as both kinds of mail carry it: named by its path,
// typed by its extension when composed.
CSmtpAttachment FileAttachment(const std::string& path) {
  CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
  attachment.SetContent(path);
  return attachment;
}

int32_t SendSmtpMailBody(const std::string& sender, const std::string& recipient, const std::string& subject,
                         const std::string& body, const std::string& attachmentPath) {
  CSmtpMessage message;
  CSmtpMsgPart text(nullptr, "text/plain", "iso-2022-jp");
  text.m_nEncoding = kEncoding7bit;

  // Text that does not convert would go out empty: refuse it instead.
  std::string subjectJis;
  if (SjisToIso2022Jp(subject, subjectJis) == 0) {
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
    message.AddAttachment(FileAttachment(attachmentPath));
    message.m_bRequireAttachments = true;
  }

  std::string problem;
  if (!message.Validate(problem)) {
    ReportStatusText(g_dlgMsg, problem);
    return 0;
  }
  message.m_strSubject = EncodeSubject(subjectJis);

  ReportStatus(g_dlgMsg, "SMTP [%s]メール送信中...", subject.c_str());
  if (g_smtpSession.SendMessage(message) != 0) return 0;
  ReportStatusText(g_dlgMsg, "SMTP 送信完了");
  return 1;
}

// POP before SMTP: log in and out at once. True when the login worked.
bool PopBeforeSmtp(const std::string& popHost, const std::string& popUser, const std::string& popPassword) {
  auto pop = std::make_unique<CPopClient>(g_dlgMsg);
  ReportStatus(g_dlgMsg, "POP ログイン中...[%s]", popHost.c_str());
  std::string host;
  int port = kPopPort;
  Common::SplitServerAddress(popHost, kPopPort, host, port);
  if (!pop->Login(host, port, popUser, popPassword)) {
    ReportStatusText(g_dlgMsg, "POP ログイン失敗");
    return false;
  }
  ReportStatusText(g_dlgMsg, "POP 認証完了");
  pop->Quit();
  return true;
}

int32_t SendFileAsMail(int32_t dialUp, const std::string& smtpHost, const std::string& sender,
                       const std::string& recipient, const std::string& popHost, const std::string& popUser,
                       const std::string& popPassword, const std::string& subject, const std::string& filePath) {
  CSmtpSession session;
  CSmtpMessage message;
  int32_t result = 0;

  Platform::FileStatus status;
  if (!Platform::GetFileStatus(filePath, status)) {
    ReportStatus(g_dlgMsg, "%s ファイルがありません。", filePath.c_str());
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

  if (dialUp != 0 && !DialFirstEntry(g_dlgMsg)) return 0;
  if (!popHost.empty() && !PopBeforeSmtp(popHost, popUser, popPassword)) return 0;

  ReportStatus(g_dlgMsg, "SMTP[%s] ログイン中...", smtpHost.c_str());
  std::string host;
  int port = 0;
  Common::SplitServerAddress(smtpHost, 0, host, port);
  if (!session.Connect(host, port)) {
    ReportStatusText(g_dlgMsg, "SMTP ログイン失敗");
    return 0;
  }
  ReportStatus(g_dlgMsg, "SMTP [%s]メール送信中...", subject.c_str());
  if (session.SendMessage(message) == 0) {
    ReportStatusText(g_dlgMsg, "SMTP 送信完了");
    result = 1;
  }
  session.Close();
  return result;
}

}  // namespace

extern "C" {

TARVEX_API int32_t ConnectSmtpServer(int32_t dialUp, const char* host) {
  if (!LibraryUsable()) return 0;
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
    std::string name;
    int port = 0;
    Common::SplitServerAddress(address, 0, name, port);
    if (!g_smtpSession.Connect(name, port)) {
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
  try {
    return SendSmtpMailBody(ArgumentText(sender), ArgumentText(recipient), ArgumentText(subject),
                            ArgumentText(body), ArgumentText(attachmentPath));
  } catch (...) {
    return 0;
  }
}

TARVEX_API int32_t DisConnectSmtpServer(void) {
  if (!LibraryUsable()) return 0;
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
  int32_t result = 0;
  try {
    OpenProgressWindow(kTitleSending);
    result = SendFileAsMail(dialUp, ArgumentText(smtpHost), ArgumentText(sender), ArgumentText(recipient),
                            ArgumentText(popHost), ArgumentText(popUser), ArgumentText(popPassword),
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
