// The SMTP client: one connection to a mail server and the whole dialogue on
// it, on the calling thread. Every wait is bounded by m_nTimeout.
//
// Results of the dialogue operations: 0 for success, otherwise the reply
// code that was not accepted, or -1 when no usable reply was obtained (the
// connection failed or closed, the time-out passed, a send stalled, or the
// reply did not begin with three digits). Connect alone gives 1 or 0.
//
// The dialogue runs over an IChannel that a connector makes (by default a
// blocking socket); tests hand in a transcript, and a secure layer can take
// the channel over in the middle of the session.
//
// The virtual hooks are extension points; their defaults are the library's
// behaviour (OnWarning and OnError return 0, OnReply does nothing,
// OnProgress returns 1 to go on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/ServerAddress.h"
#include "net/Channel.h"
#include "net/ChannelConnector.h"
#include "platform/TlsSession.h"

class CSmtpMessage;
class CTransferProgress;
struct CComposedText;

class CSmtpSession {
 public:
  CSmtpSession();
  virtual ~CSmtpSession();
  CSmtpSession(const CSmtpSession&) = delete;
  CSmtpSession& operator=(const CSmtpSession&) = delete;

  // Refusals that do not end the transaction by themselves: a refused
  // recipient, AUTH LOGIN not offered, refused credentials. For refused
  // credentials a result of 1 starts the login again.
  virtual int OnWarning(int nCode, const std::string& strReply);
  // A step failed. The result is ignored.
  virtual int OnError(int nCode, const std::string& strReply);
  // After every reply read; 'pszCommand' is null for the greeting.
  virtual void OnReply(const char* pszCommand, int nCode, const std::string& strReply);
  // After each 1024-byte chunk of a command longer than 1024 bytes; 0 stops.
  // For a mail whose attachments are read as they go out, 'pszCommand' is
  // the composed text without the attachments' lines.
  virtual int OnProgress(const char* pszCommand, uint32_t nSent, uint32_t nTotal);

  // Connects to the host (a name, a dotted IPv4 address or an IPv6 literal)
  // on 'nPort' (host byte order; 0 or less: m_nPort), takes the 220
  // greeting and runs the opening dialogue. An open connection is closed
  // first (QUIT when ready). 1 when ready, else 0.
  int Connect(const std::string& strHost, int nPort = 0);
  // QUIT when ready, then shuts the connection down. Safe when closed.
  void Close();

  // Sends a command that already ends in CR LF (after discarding whatever
  // the server sent unasked) and reads the whole reply into m_strLastReply.
  // A null command only reads a reply. Returns the reply code or -1.
  int SendCommand(const char* pszCommand);
  int SendCommand(std::string_view command);

  // If the code is -1 the dialogue cannot go on (m_bReady is cleared); then
  // OnError is told.
  void Fail(int nCode);

  int Hello();
  // Logs in when a user name is set: AUTH PLAIN when the server offers it,
  // else AUTH LOGIN.
  int Login();
  int Quit();

  int MailFrom(const std::string& strSender);
  int RcptTo(const std::string& strRecipient);
  int Data(CSmtpMessage& message);
  // The whole mail transaction: MAIL FROM, RCPT TO for every recipient,
  // DATA and the composed text.
  int SendMessage(CSmtpMessage& message);

  // The attachment file that could not be read while its mail was going
  // out (empty: none). The connection was then closed without the end of
  // the data, so the server drops what it got. Set by Data.
  const std::string& UnreadFile() const { return m_strUnreadFile; }

  bool IsConnected() const { return m_pChannel != nullptr && m_pChannel->IsOpen(); }
  // Ends the exchange under way, for a caller running inside it (a host's
  // progress or status listener): the connection closes, so the command
  // fails and nothing more is sent.
  void CancelExchange() {
    if (m_pChannel) m_pChannel->Close();
  }

  // How later Connect calls open their connection (null: the blocking
  // socket again). The connector is not owned and must outlive its use.
  void SetConnector(IChannelConnector* pConnector) { m_pConnector = pConnector; }
  // Where Data tells how much of the composed text has gone out (null:
  // nowhere). Independent of OnProgress, which a subclass may take over.
  // Not owned.
  void SetTransferProgress(CTransferProgress* pProgress) { m_pProgress = pProgress; }
  // Puts another channel in place of the current one and hands the old one
  // back (a secure layer wraps it after STARTTLS). The dialogue state is
  // kept.
  std::unique_ptr<IChannel> SwapChannel(std::unique_ptr<IChannel> pChannel);

  // How later Connect calls protect the connection: plaintext, TLS from the
  // first byte, or STARTTLS after the greeting (required: a server that
  // does not offer it, or a switch that fails, fails Connect). After
  // STARTTLS the server is greeted again and what it offered before is
  // forgotten.
  void SetSecurity(Common::ServerSecurity eSecurity) { m_eSecurity = eSecurity; }
  // Why the last Connect failed in TLS (kNone: it did not).
  Platform::TlsFailure TlsFailure() const { return m_eTlsFailure; }
  // Whether the connection is encrypted.
  bool IsSecure() const { return m_bSecure; }
  // Whether the server accepted the credentials on this connection.
  bool IsLoggedIn() const { return m_bLoggedIn; }
  // Whether the last Connect failed because the required login did.
  bool LoginFailed() const { return m_bLoginFailed; }
  // True when the last EHLO reply has a line for 'keyword' ("STARTTLS",
  // "AUTH"), and, with 'argument', that line lists it ("PLAIN").
  bool Offers(std::string_view keyword, std::string_view argument = {}) const;

  int32_t m_bUseEhlo = 1;
  uint32_t m_nTimeout = 30;
  // The default port, in network byte order: the services database's
  // "smtp"/"tcp" entry, or 25.
  uint16_t m_nPort = 0;
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strLastReply;
  int32_t m_bReady = 0;
  int32_t m_bExtended = 0;
  // With a user name set, Connect fails unless the login succeeds (the
  // credentials were asked for; the plain default goes on without them).
  bool m_bRequireLogin = false;

  // How many times MAIL FROM is repeated after a login when the server
  // keeps answering 530.
  static constexpr int kMaxAuthRounds = 3;
  // How many challenges one AUTH LOGIN exchange answers (the usual
  // exchange has two: the user name and the password).
  static constexpr int kMaxChallenges = 4;
  // Commands longer than this go out in pieces of this size.
  static constexpr size_t kChunkBytes = 1024;
  // How much of a composed text is made before it is handed on in pieces.
  static constexpr size_t kStreamBytes = 65536;

 private:
  enum class PiecesSent { kSent, kFailed, kStopped };

  int Transact(const char* pszCommand, const char* data, size_t length, bool bHasCommand);
  // Hands 'n' bytes of a text of 'total' bytes, of which 'sent' have gone
  // out, to the channel in the pieces OnProgress is told of (cut where the
  // whole text would be cut), telling the progress after each.
  PiecesSent SendPieces(const char* pszCommand, const char* data, size_t n, uint64_t& sent, uint64_t total);
  // The composed text with its attachments' lines made as their files are
  // read, and the end of the data; then the reply, as Transact.
  int TransactComposed(CComposedText& composed);
  int ReadReply();
  uint32_t TimeoutMs() const;

  // Drops what the server sent that no command asked for. False when the
  // server keeps sending for longer than the time-out.
  bool DiscardUnasked();
  void CloseChannel();
  // EHLO, STARTTLS and the TLS greeting, within the time that started at
  // 'start'. False with m_eTlsFailure set.
  bool SwitchToTls(const std::string& strHost, uint32_t start);
  int LoginPlain();
  int LoginWithChallenges();

  IChannelConnector* m_pConnector = nullptr;
  CTransferProgress* m_pProgress = nullptr;
  // Set only while the composed text is being sent: the progress to tell
  // and the bytes of the text that count (not the end-of-data line).
  CTransferProgress* m_pDataProgress = nullptr;
  int64_t m_nDataBytes = 0;
  int64_t m_nDataSent = 0;
  std::unique_ptr<IChannel> m_pChannel;
  Common::ServerSecurity m_eSecurity = Common::ServerSecurity::kPlain;
  Platform::TlsFailure m_eTlsFailure = Platform::TlsFailure::kNone;
  bool m_bSecure = false;
  bool m_bLoggedIn = false;
  bool m_bLoginFailed = false;
  // The last accepted EHLO reply.
  std::string m_strCapabilities;
  std::string m_strUnreadFile;
  // Reused from mail to mail: the text being made and the file's piece.
  std::string m_strSendBuffer;
  std::string m_strReadBuffer;
  // Bytes that came after the last reply within the same read (a reply
  // pipelined ahead of its command, or text injected before a TLS switch).
  size_t m_nBytesAfterReply = 0;
};

// True when an address can go into a MAIL FROM or RCPT TO line as it is: no
// CR, LF, NUL or angle bracket.
bool IsSendableAddress(std::string_view address);
