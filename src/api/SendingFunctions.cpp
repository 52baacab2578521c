// The sending functions: a connection for several text mails
// (ConnectSmtpServer, SendSmtpMail, DisConnectSmtpServer) and one file as a
// mail in a single call (SendSMTPMailFile, with POP before SMTP).
#include <memory>
#include <string>

#include "api/ConnectionState.h"
#include "api/ExportFrame.h"
#include "api/OAuth2Token.h"
#include "api/JapaneseText.h"
#include "api/ProgressSequences.h"
#include "api/SendFileWaits.h"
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

using StatusLines::SmtpStep;

constexpr int kPopPort = 110;

// The Subject value of a text mail: the Shift_JIS subject as ISO-2022-JP
// encoded words of at most 75 characters on folded lines (a long subject
// would otherwise make a header line longer than servers take), or empty
// for an empty subject. False when it does not convert.
bool EncodeSubject(const std::string& subject, std::string& value) {
  value.clear();
  return Codec::AppendSjisAsIso2022JpWords(value, JapaneseTextDetail::UpToNul(subject), "\r\n ");
}

// The model takes a folded subject; the host's own must hold no break.
bool SubjectHasLineBreak(const std::string& subject) {
  if (subject.find_first_of("\r\n") == std::string::npos) return false;
  ReportSmtpMessageProblem(g_dlgMsg, SmtpMessageProblem::kSubjectLineBreak, subject);
  return true;
}

// False, with the line that says why, when the composer refuses 'message'.
bool Sendable(const CSmtpMessage& message) {
  std::string detail;
  const SmtpMessageProblem problem = message.Check(detail);
  ReportSmtpMessageProblem(g_dlgMsg, problem, detail);
  return problem == SmtpMessageProblem::kNone;
}

// The file attachment as both kinds of mail carry it: named by its path,
// typed by its extension when composed.
CSmtpAttachment FileAttachment(const std::string& path) {
  CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
  attachment.SetContent(path);
  return attachment;
}

// One text mail on the job's connection: 1 when the server took it.
int32_t SendSmtpMailOnce(const std::string& sender, const std::string& recipient, const std::string& subject,
                         const std::string& body, const std::string& attachmentPath) {
  CSmtpMessage message;
  CSmtpMsgPart text(nullptr, "text/plain", "iso-2022-jp");
  text.m_nEncoding = kEncoding7bit;

  if (SubjectHasLineBreak(subject)) return 0;
  // Text that does not convert would go out empty: refuse it instead.
  std::string subjectValue;
  if (!EncodeSubject(subject, subjectValue)) {
    ReportStatusText(g_dlgMsg, StatusLines::kSubjectUnconvertible);
    return 0;
  }
  std::string bodyJis;
  if (SjisToIso2022Jp(body, bodyJis) == 0) {
    ReportStatusText(g_dlgMsg, StatusLines::kBodyUnconvertible);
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
      ReportStatus(g_dlgMsg, StatusLines::kAttachmentMissing, attachmentPath.c_str());
      return 0;
    }
    CSmtpAttachment attachment = FileAttachment(attachmentPath);
    attachment.m_bEncodeName = true;
    message.AddAttachment(attachment);
    message.m_bRequireAttachments = true;
  }
  message.m_strMessageId = CSmtpMessage::MakeMessageId(sender);

  if (!Sendable(message)) return 0;
  message.m_strSubject = subjectValue;

  ReportStatus(g_dlgMsg, StatusLines::kSmtpSending, subject.c_str());
  const CSmtpResult sent = g_smtpSession.SendMessage(message);
  ReportSmtpOutcome(g_dlgMsg, SmtpStep::kMail, sent, g_smtpSession);
  if (!sent.Succeeded()) return 0;
  ReportStatusText(g_dlgMsg, StatusLines::kSmtpSent);
  return 1;
}

// POP before SMTP: log in and out at once. True when the login worked.
bool PopBeforeSmtp(SendFileWaits::CScope& waits, const std::string& popHost, const std::string& popUser,
                   std::string_view popPassword) {
  auto pop = std::make_unique<CPopClient>();
  // A cancel reaches its waits while it lives.
  waits.Watch(pop.get());
  struct CLetGo {
    SendFileWaits::CScope& waits;
    ~CLetGo() { waits.Watch(static_cast<CPopClient*>(nullptr)); }
  } letGo{waits};
  ReportStatus(g_dlgMsg, StatusLines::kPopBeforeSmtp, Common::ServerAddressForDisplay(popHost).c_str());
  Common::ServerEndpoint endpoint;
  if (!Common::ParseServerEndpoint(popHost, Common::MailProtocol::kPop3, kPopPort, endpoint)) {
    ReportStatusText(g_dlgMsg, StatusLines::kBadAddress);
    ReportStatusText(g_dlgMsg, StatusLines::kPopBeforeSmtpFailed);
    return false;
  }
  if (!OAuth2LoginAllowed(popUser, endpoint, g_dlgMsg)) {
    ReportStatusText(g_dlgMsg, StatusLines::kPopBeforeSmtpFailed);
    return false;
  }
  pop->SetSecurity(endpoint.eSecurity);
  pop->SetTokenSource(&HostOAuth2Tokens());
  pop->SetSaslOnPlaintext(HasOAuth2Token() && PlaintextAuthAllowed());
  const PopLoginOutcome outcome = pop->Login(endpoint.strHost, endpoint.nPort, popUser, popPassword);
  if (SendFileWaits::Cancelled()) return false;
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
                       std::string_view popPassword, const std::string& subject, const std::string& filePath,
                       bool& bCancelled) {
  CSmtpSession session;
  session.SetTransferProgress(&g_transferProgress);
  SendFileWaits::CScope waits;
  waits.Watch(&session);
  // Told to the caller whichever way the job ends.
  struct CTellCancelled {
    bool& bCancelled;
    ~CTellCancelled() { bCancelled = SendFileWaits::Cancelled(); }
  } tell{bCancelled};
  CSmtpMessage message;

  Platform::FileStatus status;
  if (!Platform::GetFileStatus(filePath, status)) {
    ReportStatus(g_dlgMsg, StatusLines::kFileMissing, filePath.c_str());
    return 0;
  }

  if (SubjectHasLineBreak(subject)) return 0;
  message.m_strSender = sender;
  message.m_strTo = recipient;
  message.m_strSubject = subject;
  message.AddAttachment(FileAttachment(filePath));
  message.m_bRequireAttachments = true;
  if (!Sendable(message)) return 0;

  // The address and the credentials are checked before anything is dialled
  // or sent.
  Common::ServerEndpoint endpoint;
  if (!Common::ParseServerEndpoint(smtpHost, Common::MailProtocol::kSmtp, 0, endpoint)) {
    ReportStatusText(g_dlgMsg, StatusLines::kBadAddress);
    return 0;
  }
  if (!PrepareSmtpSession(session, endpoint, g_dlgMsg)) return 0;

  if (dialUp != 0 && !DialForJob()) return 0;
  // A cancel between the steps ends the job before the next one.
  if (SendFileWaits::Cancelled()) return 0;
  if (!popHost.empty() && !PopBeforeSmtp(waits, popHost, popUser, popPassword)) return 0;
  if (SendFileWaits::Cancelled()) return 0;

  ReportStatus(g_dlgMsg, StatusLines::kSmtpLoggingIn, Common::ServerAddressForDisplay(smtpHost).c_str());
  const CSmtpResult connected = session.Connect(endpoint.strHost, endpoint.nPort);
  if (!connected.Succeeded()) {
    ReportSmtpConnectCause(g_dlgMsg, session);
    ReportSmtpOutcome(g_dlgMsg, SmtpStep::kConnect, connected, session);
    ReportStatusText(g_dlgMsg, StatusLines::kSmtpLoginFailed);
    return 0;
  }
  // The connection names the machine: the right side of the Message-ID.
  message.m_strMessageId = CSmtpMessage::MakeMessageIdAt(session.HelloName());
  ReportStatus(g_dlgMsg, StatusLines::kSmtpSending, subject.c_str());
  const CSmtpResult sent = session.SendMessage(message);
  if (sent.Succeeded()) ReportStatusText(g_dlgMsg, StatusLines::kSmtpSent);
  ReportSmtpOutcome(g_dlgMsg, SmtpStep::kFileMail, sent, session);
  session.Close();
  return sent.Succeeded() ? 1 : 0;
}

}  // namespace

extern "C" {

TARVEX_API int32_t ConnectSmtpServer(int32_t dialUp, const char* host) {
  return ExportFrame::Run(ExportRole::kSmtpConnect, "ConnectSmtpServer", [&](CExportRun& run) -> int32_t {
    OpenProgressWindow(kTitleSending);
    g_smtpDialUp = dialUp;
    if (dialUp != 0 && !DialForJob()) {
      run.MarkFailed();
      return 0;
    }
    const std::string address = ArgumentText(host);
    ReportStatus(g_dlgMsg, StatusLines::kLoggingIn, Common::ServerAddressForDisplay(address).c_str());
    Common::ServerEndpoint endpoint;
    if (!Common::ParseServerEndpoint(address, Common::MailProtocol::kSmtp, 0, endpoint)) {
      run.FailText(StatusLines::kBadAddress);
      return 0;
    }
    if (!PrepareSmtpSession(g_smtpSession, endpoint, g_dlgMsg)) {
      run.MarkFailed();
      return 0;
    }
    const CSmtpResult connected = g_smtpSession.Connect(endpoint.strHost, endpoint.nPort);
    if (!connected.Succeeded()) {
      ReportSmtpConnectCause(g_dlgMsg, g_smtpSession);
      ReportSmtpOutcome(g_dlgMsg, SmtpStep::kConnect, connected, g_smtpSession);
      run.MarkFailed();
      return 0;
    }
    return 1;
  });
}

TARVEX_API int32_t SendSmtpMail(const char* sender, const char* recipient, const char* subject,
                                const char* body, const char* attachmentPath) {
  return ExportFrame::Run(ExportRole::kSmtpCall, "SendSmtpMail", [&](CExportRun& run) -> int32_t {
    const int32_t result = SendSmtpMailOnce(ArgumentText(sender), ArgumentText(recipient), ArgumentText(subject),
                                            ArgumentText(body), ArgumentText(attachmentPath));
    // A mail that was not sent fails the whole job, whatever follows.
    if (result == 0) run.MarkFailed();
    return result;
  });
}

TARVEX_API int32_t DisConnectSmtpServer(void) {
  return ExportFrame::Run(ExportRole::kSmtpDisconnect, "DisConnectSmtpServer", [](CExportRun& run) -> int32_t {
    g_smtpSession.Close();
    ReportStatusText(g_dlgMsg, StatusLines::kClosing);
    return CloseProgressWindow(g_smtpDialUp, run.Succeeded() ? 1 : 0);
  });
}

TARVEX_API int32_t SendSMTPMailFile(int32_t dialUp, const char* smtpHost, const char* sender,
                                    const char* recipient, const char* popHost, const char* popUser,
                                    const char* popPassword, const char* subject, const char* filePath) {
  // The whole job in one call: the window opens and closes inside it.
  // A job cancelled from a handler it served closes its window at once:
  // there is no later Disconnect of the host's to pause in.
  bool bCancelled = false;
  const auto close = [dialUp, &bCancelled](const CExportRun& run, int32_t) {
    CloseProgressWindow(dialUp, run.Succeeded() ? 1 : 0, !bCancelled);
  };
  return ExportFrame::Run(
      ExportRole::kSendFile, "SendSMTPMailFile", ExportFrame::NoFailureLine{},
      [&](CExportRun& run) -> int32_t {
        OpenProgressWindow(kTitleSending);
        const int32_t result =
            SendFileAsMail(dialUp, ArgumentText(smtpHost), ArgumentText(sender), ArgumentText(recipient),
                           ArgumentText(popHost), ArgumentText(popUser), SecretArgument(popPassword),
                           ArgumentText(subject), ArgumentText(filePath), bCancelled);
        if (result == 0) run.MarkFailed();
        return result;
      },
      close);
}

}  // extern "C"
