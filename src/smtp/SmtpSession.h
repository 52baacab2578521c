// The SMTP client: one connection to a mail server and the whole dialogue on
// it, on the calling thread, every wait bounded by the session's time-out.
//
// The dialogue runs over an IChannel that a connector makes (by default a
// blocking socket); tests hand in a transcript, and a secure layer can take
// the channel over in the middle of the session. Every step tells what it
// came to as a CSmtpResult.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/Secret.h"
#include "common/ServerAddress.h"
#include "common/TokenSource.h"
#include "net/BlockingSocketChannel.h"
#include "net/Channel.h"
#include "net/ChannelConnector.h"
#include "net/LineDialogue.h"
#include "platform/TlsSession.h"
#include "platform/WaitCancel.h"
#include "smtp/DotStuffer.h"
#include "smtp/SmtpResult.h"

class CComposedSource;
class CSmtpMessage;
class CTransferProgress;
class IMessageSource;

// Why the last login did not succeed.
enum class SmtpLoginFailure {
  kNone,
  kRefused,          // the server refused the credentials (its reply: LastReply())
  kOAuth2Refused,    // the server refused the token (AuthStatus(): the status it named)
  kOAuth2NotOffered, // a token, but EHLO lists no mechanism for it
  kServerUnproven,   // SCRAM: the server could not prove that it knows the password
};

// Why the last Connect got no usable greeting, as far as the connection
// tells (a refusal, TLS and the login have outcomes of their own).
enum class SmtpConnectCause {
  kNone,          // connected and greeted, or a reason the outcome tells
  kNameNotFound,  // the host name did not resolve
  kRefused,       // the server refused the connection (or was unreachable)
  kNoAnswer,      // no connection, or no greeting, within the time-out
};

enum class SmtpState {
  kDisconnected,  // no connection: not yet connected, or after QUIT
  kConnecting,    // connecting: greeting, STARTTLS, EHLO or HELO under way
  kReady,         // greeted: mail may be sent
  kLoggedIn,      // greeted and the server accepted the credentials
  kFailed,        // a reply never came whole, a command could not go out, or
                  // the connection could not be made: nothing more is sent
};

class CSmtpSession {
 public:
  CSmtpSession();
  ~CSmtpSession();
  CSmtpSession(const CSmtpSession&) = delete;
  CSmtpSession& operator=(const CSmtpSession&) = delete;

  // Connects to the host (a name, a dotted IPv4 address or an IPv6 literal)
  // on 'nPort' (0 or less, or past 65535: DefaultPort()), takes the 220
  // greeting and runs the opening dialogue. An open connection is closed
  // first (QUIT when ready). Success once ready; kTlsFailed or
  // kLoginRefused when the security or the required login failed.
  CSmtpResult Connect(const std::string& strHost, int nPort = 0);
  // QUIT when ready, then shuts the connection down. Safe when closed.
  void Close();

  // Sends a command that already ends in CR LF (after discarding whatever
  // the server sent unasked) and reads the whole reply. Success for a
  // positive reply (2xx, 3xx), kRefused for another, kNoReply without one.
  CSmtpResult SendCommand(std::string_view command);
  // Only reads a reply (the greeting).
  CSmtpResult ReadGreeting();

  CSmtpResult Hello();
  // Logs in when a user name is set. With a token (SetTokenSource): AUTH
  // OAUTHBEARER or XOAUTH2, and a refused token refreshed once and tried
  // again. With a password: SCRAM-SHA-256 when offered (a 535 to it tries
  // once more below), then AUTH PLAIN when offered, else AUTH LOGIN.
  // Success without a user name.
  CSmtpResult Login();
  // Success also when not ready (nothing to say); the connection closes.
  CSmtpResult Quit();

  // MAIL FROM; a non-zero 'nSize' is announced with it (SIZE=n), for a
  // server that offers SIZE.
  CSmtpResult MailFrom(const std::string& strSender, uint64_t nSize = 0);
  CSmtpResult RcptTo(const std::string& strRecipient);
  // DATA and the composed message.
  CSmtpResult Data(CSmtpMessage& message);
  // The mail data after an accepted DATA: the source's bytes dot-stuffed as
  // they go, then the end of the data, and the server's reply. A source
  // that fails closes the connection without the end of the data, so the
  // server drops what it got (kAttachmentCutShort).
  CSmtpResult SendData(IMessageSource& source);
  // The whole mail transaction: MAIL FROM, RCPT TO for every recipient,
  // DATA and the composed text. A server that offers SIZE is told the
  // composed message's size with MAIL FROM; when it declared a limit the
  // message exceeds, nothing is sent (kTooLarge).
  CSmtpResult SendMessage(CSmtpMessage& message);

  // The size of the last message SendMessage composed for a server that
  // offers SIZE (0: none), and the limit the
  // server declared with SIZE (0: none, or SIZE not offered).
  uint64_t MessageSize() const { return m_nMessageSize; }
  uint64_t ServerSizeLimit() const;

  // The attachment file that could not be read while its mail was going
  // out (empty: none). Set by Data.
  const std::string& UnreadFile() const { return m_strUnreadFile; }

  SmtpState State() const { return m_eState; }
  bool IsReady() const { return m_eState == SmtpState::kReady || m_eState == SmtpState::kLoggedIn; }
  bool IsConnected() const { return m_dialogue.IsOpen(); }
  // Ends the exchange under way, for a caller running inside it (a host's
  // handler served by a wait, a progress or status listener): the wait ends
  // at once, the command fails, the connection closes once the step has
  // returned, and nothing more is sent. The next Connect starts afresh.
  void CancelExchange() { m_waitCancel.Request(); }
  bool ExchangeCancelled() const { return m_waitCancel.Requested(); }
  // Why the last Connect failed before a greeting came.
  SmtpConnectCause ConnectCause() const { return m_eConnectCause; }

  // How later Connect calls open their connection (null: the blocking
  // socket again). The connector is not owned and must outlive its use.
  void SetConnector(IChannelConnector* pConnector) { m_pConnector = pConnector; }
  // Where Data tells how much of the composed text has gone out (null:
  // nowhere). Not owned.
  void SetTransferProgress(CTransferProgress* pProgress) { m_pProgress = pProgress; }
  // Puts another channel in place of the current one and hands the old one
  // back. The dialogue state is kept.
  std::unique_ptr<IChannel> SwapChannel(std::unique_ptr<IChannel> pChannel) {
    return m_dialogue.Swap(std::move(pChannel));
  }

  // How later Connect calls protect the connection: plaintext, TLS from the
  // first byte, or STARTTLS after the greeting (required: a server that
  // does not offer it, or a switch that fails, fails Connect). After
  // STARTTLS the server is greeted again and what it offered before is
  // forgotten.
  void SetSecurity(Common::ServerSecurity eSecurity) { m_eSecurity = eSecurity; }
  // Why the last Connect failed in TLS (kNone: it did not).
  Platform::TlsFailure TlsFailure() const { return m_eTlsFailure; }
  bool IsSecure() const { return m_bSecure; }
  bool IsLoggedIn() const { return m_eState == SmtpState::kLoggedIn; }
  // Whether the server took EHLO on this connection.
  bool IsExtended() const { return !m_strCapabilities.empty(); }
  // True when the last EHLO reply has a line for 'keyword' ("STARTTLS",
  // "AUTH"), and, with 'argument', that line lists it ("PLAIN").
  bool Offers(std::string_view keyword, std::string_view argument = {}) const;

  // The name EHLO and HELO give on this connection (MachineHelloName of
  // its local address).
  std::string HelloName() const;

  // The last reply read, as CSmtpResult::Reply() gives it.
  const std::string& LastReply() const { return m_strLastReply; }

  // Every wait of the dialogue: connecting, each reply, each send. Capped
  // at kMaxTimeoutMs, so that waits stay within the clock's range.
  void SetTimeoutMs(uint32_t nTimeoutMs) { m_nTimeoutMs = nTimeoutMs > kMaxTimeoutMs ? kMaxTimeoutMs : nTimeoutMs; }
  uint32_t TimeoutMs() const { return m_nTimeoutMs; }
  // The port Connect takes when given none: the services database's
  // "smtp"/"tcp" entry, or 25.
  void SetDefaultPort(uint16_t nPort) { m_nDefaultPort = nPort; }
  uint16_t DefaultPort() const { return m_nDefaultPort; }
  // False: HELO at once, without EHLO (and so without login).
  void SetUseEhlo(bool bUseEhlo) { m_bUseEhlo = bUseEhlo; }
  // The user name and password Login sends. The session keeps its own
  // copy and overwrites it when it is replaced or the session goes.
  void SetCredentials(std::string_view user, std::string_view password);
  // Where logins take an OAuth 2.0 token (null, or none set: the
  // password). Not owned.
  void SetTokenSource(Common::IOAuth2TokenSource* pTokens) { m_pTokens = pTokens; }
  // The client nonce of later SCRAM logins (empty: a random one each
  // time): transcripts need a known one.
  void SetScramNonce(std::string nonce) { m_strScramNonce = std::move(nonce); }
  // Why the last login failed, and for a refused token the status the
  // server's error challenge named (empty: none).
  SmtpLoginFailure LoginFailure() const { return m_eLoginFailure; }
  const std::string& AuthStatus() const { return m_strAuthStatus; }
  // With a user name set, Connect fails unless the login succeeds (the
  // credentials were asked for; the plain default goes on without them).
  void SetRequireLogin(bool bRequire) { m_bRequireLogin = bRequire; }

  static constexpr uint32_t kDefaultTimeoutMs = 30000;
  static constexpr uint32_t kMaxTimeoutMs = 0x7FFFFFFF;
  // How many times MAIL FROM is repeated after a login when the server
  // keeps answering 530.
  static constexpr int kMaxAuthRounds = 3;
  // How many challenges one AUTH LOGIN exchange answers (the usual
  // exchange has two: the user name and the password).
  static constexpr int kMaxChallenges = 4;
  // Commands longer than this go out in pieces of this size.
  static constexpr size_t kChunkBytes = 1024;
  // How much of the mail data is made before it is handed on in pieces.
  static constexpr size_t kStreamBytes = 65536;
  // What is taken from a message source at a time.
  static constexpr size_t kSourceBytes = 16384;

 private:
  // The one place the state changes. Leaving the connected states closes
  // the channel; connecting anew forgets what the last connection told.
  void SetState(SmtpState eState);
  CSmtpResult Transact(std::string_view command, bool bHasCommand);
  // A command's reply as the result of a step that accepts the code
  // 'accepted' (or 'alsoAccepted').
  static CSmtpResult Result(const CSmtpResult& reply, int accepted, int alsoAccepted = 0);
  // Nothing was read: the connection was gone, or a send failed first.
  static CSmtpResult NoReply() { return {SmtpOutcome::kNoReply, -1, {}}; }
  // Hands 'n' bytes to the channel in the pieces a whole text would be cut
  // into, 'sent' bytes of it having gone out; with 'bFinal' the last of
  // them ends the text. False when the channel failed.
  bool SendPieces(const char* data, size_t n, uint64_t& sent, bool bFinal);
  // Reads one reply: its code, or -1 (the dialogue is then out of step).
  int ReadReply();
  bool DiscardUnasked();
  // EHLO, STARTTLS and the TLS greeting, within the time that started at
  // 'start'. False with m_eTlsFailure set.
  bool SwitchToTls(const std::string& strHost, uint32_t start);
  // One Connect: the connection, the greeting, TLS, EHLO and the login.
  CSmtpResult ConnectOnce(const std::string& strHost, int nPort);
  // DATA and a message already composed ('bComposed' false: its
  // attachment could not be read, and the transaction is reset).
  CSmtpResult DataComposed(CComposedSource& source, bool bComposed);
  CSmtpResult LoginPlain();
  CSmtpResult LoginWithChallenges();
  // SmtpSasl.cpp. 'bFallBack' set when the server answered SCRAM with 535.
  CSmtpResult LoginScram(bool& bFallBack);
  CSmtpResult LoginWithToken(std::string_view token);
  // A challenge's text decoded from the last 334 reply; false when it is
  // no base64 (the exchange is then cancelled).
  bool Challenge(std::string& decoded);
  // Sends "*" to end an exchange the server still waits in; 'kept' stays
  // the result.
  CSmtpResult Cancel(const CSmtpResult& kept);

  CWaitCancel m_waitCancel;
  // The socket connector used unless SetConnector gave another; its
  // channels end their waits on m_waitCancel.
  CBlockingSocketConnector m_socketConnector{&m_waitCancel};
  IChannelConnector* m_pConnector = nullptr;
  SmtpConnectCause m_eConnectCause = SmtpConnectCause::kNone;
  CTransferProgress* m_pProgress = nullptr;
  // Set only while the composed text is being sent: the progress to tell
  // and the bytes of the text that count (not the end-of-data line).
  CTransferProgress* m_pDataProgress = nullptr;
  int64_t m_nDataBytes = 0;
  int64_t m_nDataSent = 0;
  CLineDialogue m_dialogue;
  SmtpState m_eState = SmtpState::kDisconnected;
  Common::ServerSecurity m_eSecurity = Common::ServerSecurity::kPlain;
  Platform::TlsFailure m_eTlsFailure = Platform::TlsFailure::kNone;
  bool m_bSecure = false;
  uint32_t m_nTimeoutMs = kDefaultTimeoutMs;
  uint16_t m_nDefaultPort = 25;
  bool m_bUseEhlo = true;
  bool m_bRequireLogin = false;
  std::string m_strUser;
  Common::CSecret m_password;
  Common::IOAuth2TokenSource* m_pTokens = nullptr;
  // The token was refreshed once on this Connect.
  bool m_bTokenRefreshed = false;
  SmtpLoginFailure m_eLoginFailure = SmtpLoginFailure::kNone;
  std::string m_strAuthStatus;
  std::string m_strScramNonce;
  std::string m_strLastReply;
  ReplyRead m_eLastRead = ReplyRead::kComplete;  // how the last ReadReply ended
  // The last accepted EHLO reply.
  std::string m_strCapabilities;
  std::string m_strUnreadFile;
  uint64_t m_nMessageSize = 0;
  CDotStuffer m_stuffer;
  // Reused from mail to mail: the data being made and the source's piece.
  std::string m_strSendBuffer;
  std::string m_strReadBuffer;
};

// True when an address can go into a MAIL FROM or RCPT TO line as it is: no
// CR, LF, NUL or angle bracket.
bool IsSendableAddress(std::string_view address);
