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

#include "net/Channel.h"
#include "net/ChannelConnector.h"

class CSmtpMessage;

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
  int Login();
  int Quit();

  int MailFrom(const std::string& strSender);
  int RcptTo(const std::string& strRecipient);
  int Data(CSmtpMessage& message);
  // The whole mail transaction: MAIL FROM, RCPT TO for every recipient,
  // DATA and the composed text.
  int SendMessage(CSmtpMessage& message);

  bool IsConnected() const { return m_pChannel != nullptr && m_pChannel->IsOpen(); }

  // How later Connect calls open their connection (null: the blocking
  // socket again). The connector is not owned and must outlive its use.
  void SetConnector(IChannelConnector* pConnector) { m_pConnector = pConnector; }
  // Puts another channel in place of the current one and hands the old one
  // back (a secure layer wraps it after STARTTLS). The dialogue state is
  // kept.
  std::unique_ptr<IChannel> SwapChannel(std::unique_ptr<IChannel> pChannel);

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

  // How many times MAIL FROM is repeated after a login when the server
  // keeps answering 530.
  static constexpr int kMaxAuthRounds = 3;
  // How many challenges one AUTH LOGIN exchange answers (the usual
  // exchange has two: the user name and the password).
  static constexpr int kMaxChallenges = 4;
  // Commands longer than this go out in pieces of this size.
  static constexpr size_t kChunkBytes = 1024;

 private:
  int Transact(const char* pszCommand, const char* data, size_t length, bool bHasCommand);
  int ReadReply();
  uint32_t TimeoutMs() const;

  // Drops what the server sent that no command asked for. False when the
  // server keeps sending for longer than the time-out.
  bool DiscardUnasked();
  void CloseChannel();

  IChannelConnector* m_pConnector = nullptr;
  std::unique_ptr<IChannel> m_pChannel;
};

// True when an address can go into a MAIL FROM or RCPT TO line as it is: no
// CR, LF, NUL or angle bracket.
bool IsSendableAddress(std::string_view address);
