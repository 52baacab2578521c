// The POP3 client: the dialogue of USER/PASS, STAT, TOP, RETR, DELE and
// QUIT over a channel it opens through a connector (the platform's
// asynchronous socket unless it is given another). It reports nothing:
// Login returns its outcome, the commands their results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "codec/SaslText.h"
#include "common/ServerAddress.h"
#include "common/TokenSource.h"
#include "net/ChannelConnector.h"
#include "net/LineDialogue.h"
#include "platform/WaitCancel.h"
#include "pop3/PopMessageSink.h"
#include "pop3/PopOutcome.h"
#include "pop3/PopReplyReader.h"

class CTransferProgress;

enum class PopState {
  kDisconnected,   // no connection: not yet logged in, or after Quit
  kConnecting,     // connecting and waiting for the greeting
  kAuthorization,  // greeted; USER and PASS not yet accepted
  kTransaction,    // logged in: the mailbox commands may be sent
  kFailed,         // the connection broke or a reply never came: the
                   // dialogue is out of step, nothing more is sent
};

class CPopClient {
 public:
  CPopClient();
  ~CPopClient();
  CPopClient(const CPopClient&) = delete;
  CPopClient& operator=(const CPopClient&) = delete;

  // Where Login gets its channel (null: the platform's asynchronous
  // socket). The connector must outlive the client's use of it.
  void SetConnector(IChannelConnector* connector);
  // How later logins protect the connection: plaintext, TLS from the first
  // byte, or STLS after the greeting (required: never plaintext instead).
  void SetSecurity(Common::ServerSecurity eSecurity) { m_eSecurity = eSecurity; }
  // Where logins take an OAuth 2.0 token (null, or one without a token:
  // the password). Not owned.
  void SetTokenSource(Common::IOAuth2TokenSource* pTokens) { m_pTokens = pTokens; }
  // Lets SASL (CAPA, AUTH) run on a plaintext connection too. Without it a
  // plaintext login is USER and PASS, exactly as it always was.
  void SetSaslOnPlaintext(bool bAllow) { m_bSaslOnPlaintext = bAllow; }
  // The client nonce of later SCRAM logins (empty: a random one each
  // time): transcripts need a known one.
  void SetScramNonce(std::string nonce) { m_strScramNonce = std::move(nonce); }
  // Where Retrieve tells how much of the message has arrived (null:
  // nowhere). Not owned.
  void SetTransferProgress(CTransferProgress* pProgress) { m_pProgress = pProgress; }

  // Connects to host:port and logs in; the outcome says whether it is
  // logged in, and why not. Over TLS, when CAPA lists SASL: with a token
  // AUTH OAUTHBEARER or XOAUTH2 (a refused token is refreshed once through
  // the token source and tried again, on a new connection if the server
  // closed this one); with a password SCRAM-SHA-256 (a plain -ERR to it
  // tries PLAIN or USER/PASS once more), then PLAIN; else USER and PASS.
  // The password is read where it lies (the host's own bytes) and copied
  // only into the wiping lines that carry it.
  PopLoginOutcome Login(const std::string& host, int nPort, const std::string& user, std::string_view password);
  // The STAT reply from its fifth byte: "count size\r\n".
  int Stat(std::string& text);
  // The message's header as TOP n 1 gives it: the reply without its status
  // line and its terminating line (the header, its empty line and the
  // first body line, as the server sent them).
  int GetHeader(int32_t nNumber, std::string& header);
  // RETR, the reply handed to 'sink' as it arrives (PopMessageSink.h). The
  // transfer progress counts the bytes after the status line against the
  // size that line announces.
  int Retrieve(int32_t nNumber, IPopMessageSink& sink);
  // The whole RETR reply: status line, the message with the dot-stuffing
  // undone, and the terminating line.
  int Retrieve(int32_t nNumber, std::string& message);
  // The message's unique id from "UIDL n" ("+OK n id"): 1 with the id; 0
  // with it empty when the server refuses (many have no UIDL) or the
  // dialogue failed (State() then tells which); kUidlInvalid, empty, when
  // the reply names another message or its id is not 1 to kMaxUidlBytes
  // characters 0x21..0x7E followed by nothing but blanks.
  int GetUniqueId(int32_t nNumber, std::string& uid);
  static constexpr int kUidlInvalid = -1;
  static constexpr size_t kMaxUidlBytes = 70;
  int Delete(int32_t nNumber);
  // QUIT when connected and greeted, then closes the connection.
  void Quit();

  // Waits for one reply without sending anything first: 1 when a complete
  // positive reply came, with 'reply' holding it. A reply that does not
  // come within kReplyTimeoutMs of silence, or is not whole by its
  // deadline (kReplyDeadlineBytesPerSecond), or a closed connection, fails
  // the dialogue.
  int WaitReply(std::string& reply, PopReplyKind eKind = PopReplyKind::kSingleLine);

  PopState State() const { return m_eState; }

  // Ends the wait under way (connection, greeting or reply) at once, for a
  // caller running inside that wait (a host's handler served by the event
  // loop): the command fails, the dialogue is out of step and sends
  // nothing more, as after a reply that never came. Only the platform's
  // own socket serves such handlers; a connector given with SetConnector
  // is not asked. The next Login starts afresh.
  void CancelWait() { m_waitCancel.Request(); }
  bool WaitCancelled() const { return m_waitCancel.Requested(); }

  // The greeting must have come within this time of the start of Login.
  static constexpr uint32_t kConnectTimeoutMs = 30000;
  // The longest silence while a reply is awaited.
  static constexpr uint32_t kReplyTimeoutMs = 20000;
  // The longest a whole reply takes: kReplyTimeoutMs after it is asked
  // for, and another second for every this many bytes that arrived.
  static constexpr uint64_t kReplyDeadlineBytesPerSecond = 16 * 1024;

 private:
  // The one place the state changes. Leaving the connected states closes
  // the channel.
  void SetState(PopState eState);
  bool IsConnected() const;
  // Sends one command line and reads its reply; false (and the reply
  // empty) unless it is positive.
  bool Command(std::string_view line, PopReplyKind eKind, std::string& reply);
  // Sends one command line and reads its reply into 'reader'; false when
  // the dialogue failed on the way (then kFailed).
  bool Ask(std::string_view line, CPopReplyReader& reader, CTransferProgress* pProgress, IPopMessageSink* pSink);
  // Reads one reply into 'reader'; false when the channel gave out first
  // or the reply passed its cap. A message's status line and bytes go to
  // 'pSink' as they come.
  bool ReadReply(CPopReplyReader& reader, CTransferProgress* pProgress = nullptr, IPopMessageSink* pSink = nullptr);
  // Discards what the server sent before the next command: it answers
  // nothing yet asked.
  void DiscardUnasked();
  // USER or PASS: true when accepted; a refusal's text in 'refusal'.
  bool Credential(std::string_view line, std::string& refusal);
  // The connection as the security asks (PopSecurity.cpp): kLoggedIn when
  // it came, else why not.
  PopLoginOutcome OpenChannel(const std::string& host, int nPort);
  // STLS and the TLS greeting on the plaintext connection, within the
  // connection time that started at 'start'.
  PopLoginOutcome SwitchToTls(const std::string& host, uint32_t start);
  // The outcome of a TLS that failed: a cancel broke it, or 'eFailure'.
  PopLoginOutcome TlsFailed(Platform::TlsFailure eFailure);
  // The connection, its greeting and the TLS switch (PopCommands.cpp).
  PopLoginOutcome Open(const std::string& host, int nPort);
  PopLoginOutcome LogInWithUserAndPass(const std::string& user, std::string_view password);

  // SASL (PopSasl.cpp). What a step of AUTH came to.
  enum class SaslReply {
    kAccepted,   // +OK
    kChallenge,  // "+ " and base64: the decoded challenge in 'text'
    kRefused,    // -ERR (the reply in 'text'), or a challenge that is no base64 (cancelled)
    kBroken,     // the dialogue failed
  };
  // The mechanisms CAPA's SASL line lists (empty: none, or no CAPA).
  std::string SaslMechanisms();
  // AUTH with 'response' (before base64) as its initial response: on the
  // command line when it fits 255 octets, else after the server's empty
  // challenge.
  SaslReply SaslStart(Codec::SaslMechanism eMechanism, std::string_view response, std::string& text);
  // Sends 'line' and reads what it came to.
  SaslReply SaslSend(std::string_view line, std::string& text);
  // One response line (before base64) and the server's answer.
  SaslReply SaslRespond(std::string_view response, std::string& text);
  // Ends an exchange the server still waits in ("*"), keeping its refusal.
  SaslReply SaslCancel(std::string& text);
  PopLoginOutcome LogInWithPassword(const std::string& user, std::string_view password);
  PopLoginOutcome LogInWithToken(const std::string& user, std::string_view token);
  // SCRAM-SHA-256; 'bFallBack' set when the server refused it with a plain
  // -ERR (it may hold no SCRAM secret for the user).
  PopLoginOutcome LogInWithScram(const std::string& user, std::string_view password, bool& bFallBack);
  PopLoginOutcome LogInWithPlain(const std::string& user, std::string_view password);

  IChannelConnector* m_pConnector = nullptr;
  Common::IOAuth2TokenSource* m_pTokens = nullptr;
  bool m_bSaslOnPlaintext = false;
  std::string m_strScramNonce;
  Common::ServerSecurity m_eSecurity = Common::ServerSecurity::kPlain;
  CTransferProgress* m_pProgress = nullptr;
  CLineDialogue m_dialogue;
  CWaitCancel m_waitCancel;
  PopState m_eState = PopState::kDisconnected;
  // How the last reply read ended.
  ReplyRead m_eLastRead = ReplyRead::kComplete;
};

// True when a user name or password can be put into a command line.
bool IsSafeCommandArgument(std::string_view text);
