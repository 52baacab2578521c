// CSmtpSession: the connection and its state, the command/reply exchange,
// the opening dialogue with STARTTLS and AUTH, and the mail transaction.
#include "smtp/SmtpSession.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "codec/Base64.h"
#include "common/AsciiText.h"
#include "codec/SaslText.h"
#include "mime/ComposedSource.h"
#include "mime/SmtpMessage.h"
#include "net/BlockingSocketChannel.h"
#include "net/TlsChannel.h"
#include "platform/BlockingSocket.h"
#include "platform/Clock.h"
#include "platform/HostPaths.h"
#include "platform/LifecycleTrace.h"
#include "smtp/HelloName.h"
#include "smtp/SmtpReply.h"
#include "ui/TransferProgress.h"

namespace {

constexpr std::string_view kEndOfData = "\r\n.\r\n";

}  // namespace

bool IsSendableAddress(std::string_view address) {
  for (char c : address) {
    if (c == '\r' || c == '\n' || c == '\0' || c == '<' || c == '>') return false;
  }
  return true;
}

CSmtpSession::CSmtpSession() {
  Platform::TraceLifecycle("construct CSmtpSession");
  m_nDefaultPort = Platform::LookUpServicePort("smtp", "tcp", 25);
}

CSmtpSession::~CSmtpSession() {
  Close();
  Platform::TraceLifecycle("destroy CSmtpSession");
}

void CSmtpSession::SetCredentials(std::string_view user, std::string_view password) {
  m_strUser.assign(user);
  m_password.Assign(password);
}

void CSmtpSession::SetState(SmtpState eState) {
  if (eState == SmtpState::kConnecting) {
    m_bSecure = false;
    m_strCapabilities.clear();
    m_eTlsFailure = Platform::TlsFailure::kNone;
  }
  m_eState = eState;
  if (eState == SmtpState::kDisconnected || eState == SmtpState::kFailed) m_dialogue.Close();
}

CSmtpResult CSmtpSession::Result(const CSmtpResult& reply, int accepted, int alsoAccepted) {
  if (reply.Outcome() == SmtpOutcome::kNoReply) return reply;
  const int code = reply.Code();
  const bool bAccepted = code == accepted || (alsoAccepted != 0 && code == alsoAccepted);
  return {bAccepted ? SmtpOutcome::kSuccess : SmtpOutcome::kRefused, code, reply.Reply()};
}

CSmtpResult CSmtpSession::Connect(const std::string& strHost, int nPort) {
  m_bTokenRefreshed = false;
  const CSmtpResult result = ConnectOnce(strHost, nPort);
  // A refused token that was refreshed on a connection the server then
  // closed: once more on a new one.
  if (result.Outcome() == SmtpOutcome::kLoginRefused && m_eLoginFailure == SmtpLoginFailure::kOAuth2Refused &&
      !m_waitCancel.Requested() && m_pTokens != nullptr && !std::exchange(m_bTokenRefreshed, true) &&
      m_pTokens->Refresh()) {
    return ConnectOnce(strHost, nPort);
  }
  return result;
}

CSmtpResult CSmtpSession::ConnectOnce(const std::string& strHost, int nPort) {
  if (IsConnected() && IsReady()) Quit();
  SetState(SmtpState::kDisconnected);
  SetState(SmtpState::kConnecting);
  m_eLoginFailure = SmtpLoginFailure::kNone;
  m_strAuthStatus.clear();

  m_waitCancel.Reset();
  m_eConnectCause = SmtpConnectCause::kNone;
  const uint32_t start = Platform::GetTickCount32();
  const uint16_t port = nPort > 0 && nPort <= 65535 ? static_cast<uint16_t>(nPort) : m_nDefaultPort;
  IChannelConnector& connector = m_pConnector != nullptr ? *m_pConnector : m_socketConnector;
  if (m_eSecurity == Common::ServerSecurity::kImplicitTls) {
    CTlsConnector tls(connector);
    m_dialogue.Attach(tls.Connect(strHost, port, m_nTimeoutMs));
    m_eTlsFailure = tls.LastFailure();
    m_bSecure = m_dialogue.Channel() != nullptr;
  } else {
    if (m_eSecurity == Common::ServerSecurity::kStartTls) {
      m_eTlsFailure = CheckTlsUsable(strHost);
      if (m_eTlsFailure != Platform::TlsFailure::kNone) {
        SetState(SmtpState::kFailed);
        return {SmtpOutcome::kTlsFailed, -1, {}};
      }
    }
    m_dialogue.Attach(connector.Connect(strHost, port, m_nTimeoutMs));
  }
  if (!IsConnected()) {
    SetState(SmtpState::kFailed);
    if (m_eTlsFailure != Platform::TlsFailure::kNone) return {SmtpOutcome::kTlsFailed, -1, {}};
    if (&connector == &m_socketConnector && !m_waitCancel.Requested()) {
      switch (m_socketConnector.LastFailure()) {
        case Platform::ConnectFailure::kNameNotFound:
          m_eConnectCause = SmtpConnectCause::kNameNotFound;
          break;
        case Platform::ConnectFailure::kRefused:
          m_eConnectCause = SmtpConnectCause::kRefused;
          break;
        case Platform::ConnectFailure::kTimedOut:
          m_eConnectCause = SmtpConnectCause::kNoAnswer;
          break;
        case Platform::ConnectFailure::kNone:
        case Platform::ConnectFailure::kCancelled:
          break;
      }
    }
    return {SmtpOutcome::kNoReply, -1, {}};
  }

  const CSmtpResult greeting = Result(ReadGreeting(), 220);
  if (!greeting.Succeeded()) {
    // A server that is there but says nothing.
    if (greeting.Outcome() == SmtpOutcome::kNoReply && m_eLastRead == ReplyRead::kTimedOut &&
        !m_waitCancel.Requested()) {
      m_eConnectCause = SmtpConnectCause::kNoAnswer;
    }
    Close();
    return greeting;
  }
  if (m_eSecurity == Common::ServerSecurity::kStartTls && !SwitchToTls(strHost, start)) {
    Close();
    return {SmtpOutcome::kTlsFailed, -1, m_strLastReply};
  }
  const CSmtpResult hello = Hello();
  if (!hello.Succeeded()) {
    Close();
    return hello;
  }
  if (m_bRequireLogin && !m_strUser.empty() && !IsLoggedIn()) {
    const std::string refusal = m_strLastReply;
    Close();
    return {SmtpOutcome::kLoginRefused, -1, refusal};
  }
  return CSmtpResult::Success();
}

bool CSmtpSession::SwitchToTls(const std::string& strHost, uint32_t start) {
  // No HELO here: a server that does not know EHLO offers no STARTTLS.
  CSmtpResult reply = SendCommand("EHLO " + HelloName() + "\r\n");
  if (reply.Code() == 250) m_strCapabilities = m_strLastReply;
  if (reply.Outcome() == SmtpOutcome::kNoReply) {
    m_eTlsFailure = Platform::TlsFailure::kClosed;
    return false;
  }
  if (reply.Code() != 250 || !Offers("STARTTLS")) {
    m_eTlsFailure = Platform::TlsFailure::kNotOffered;
    return false;
  }
  reply = SendCommand("STARTTLS\r\n");
  if (reply.Outcome() == SmtpOutcome::kNoReply) {
    m_eTlsFailure = Platform::TlsFailure::kClosed;
    return false;
  }
  if (reply.Code() != 220) {
    m_eTlsFailure = Platform::TlsFailure::kNotOffered;
    return false;
  }
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  const uint32_t left = elapsed >= m_nTimeoutMs ? 0 : m_nTimeoutMs - elapsed;
  if (!m_dialogue.SwitchToTls(strHost, left, m_eTlsFailure)) return false;
  m_bSecure = true;
  // What the server offered in plaintext may have been forged.
  m_strCapabilities.clear();
  return true;
}

std::string CSmtpSession::HelloName() const {
  const IChannel* pChannel = m_dialogue.Channel();
  return MachineHelloName(pChannel != nullptr ? pChannel->LocalAddress() : std::string());
}

bool CSmtpSession::Offers(std::string_view keyword, std::string_view argument) const {
  // The lines after the first: "250-KEYWORD arg arg" or "250 KEYWORD ...".
  std::string_view rest(m_strCapabilities);
  bool bFirst = true;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (bFirst) {
      bFirst = false;
      continue;
    }
    if (line.size() < 4) continue;
    line.remove_prefix(4);
    const size_t blank = line.find(' ');
    if (!Common::EqualsIgnoringAsciiCase(line.substr(0, blank), keyword)) continue;
    if (argument.empty()) return true;
    while (blank != std::string_view::npos && !line.empty()) {
      const size_t from = line.find(' ');
      if (from == std::string_view::npos) break;
      line.remove_prefix(from + 1);
      if (Common::EqualsIgnoringAsciiCase(line.substr(0, line.find(' ')), argument)) return true;
    }
  }
  return false;
}

void CSmtpSession::Close() {
  if (IsConnected() && IsReady()) Quit();
  SetState(SmtpState::kDisconnected);
}

CSmtpResult CSmtpSession::SendCommand(std::string_view command) { return Transact(command, true); }

CSmtpResult CSmtpSession::ReadGreeting() { return Transact({}, false); }

bool CSmtpSession::DiscardUnasked() {
  // Only what has already arrived, without waiting for more. A server that
  // never stops sending is given up on: after a whole reply's worth of
  // unasked bytes (at full speed, at once) or after the time-out (a steady
  // trickle), and the dialogue is out of step for good.
  const UnaskedBytes unasked = m_dialogue.DiscardUnasked(4096, CSmtpReplyScanner::kMaxReplyBytes, m_nTimeoutMs);
  if (unasked == UnaskedBytes::kTooMany) SetState(SmtpState::kFailed);
  return unasked == UnaskedBytes::kNone;
}

CSmtpResult CSmtpSession::Transact(std::string_view command, bool bHasCommand) {
  // Once a reply failed to come whole (a time-out, a cut, no reply code, a
  // reply past its cap) or a command could not go out, a late reply would
  // be taken for the next command's: the dialogue has failed, and every
  // later command (QUIT too) fails at once. The one exception is the silent
  // EHLO of the opening, which HELO still follows on the same connection.
  const bool bKeepOpen = bHasCommand && m_eState == SmtpState::kConnecting && command.starts_with("EHLO ");
  const auto fail = [&]() {
    if (!bKeepOpen) SetState(SmtpState::kFailed);
    return NoReply();
  };
  if (!IsConnected() || m_waitCancel.Requested()) {
    if (m_eState != SmtpState::kDisconnected) SetState(SmtpState::kFailed);
    return NoReply();
  }

  if (bHasCommand) {
    // Whatever the server sent unasked (or after the last reply) would be
    // taken for the reply to this command.
    if (!DiscardUnasked()) return fail();
    uint64_t sent = 0;
    if (!SendPieces(command.data(), command.size(), sent, true)) return fail();
  }

  const int code = ReadReply();
  if (code < 0) {
    fail();
    return {SmtpOutcome::kNoReply, -1, m_strLastReply};
  }
  return {code < 400 ? SmtpOutcome::kSuccess : SmtpOutcome::kRefused, code, m_strLastReply};
}

bool CSmtpSession::SendPieces(const char* data, size_t n, uint64_t& sent, bool bFinal) {
  size_t done = 0;
  while (done < n) {
    const size_t room = kChunkBytes - static_cast<size_t>(sent % kChunkBytes);
    const size_t piece = std::min(n - done, room);
    const bool bLast = bFinal && done + piece == n;
    // A cancel (from a listener told below) ends the text where it is.
    if (m_waitCancel.Requested()) return false;
    if (!m_dialogue.Send(std::string_view(data + done, piece), m_nTimeoutMs, !bLast)) return false;
    done += piece;
    sent += piece;
    // A piece counts once it is whole (or the text's last).
    if (sent % kChunkBytes != 0 && !bLast) continue;
    if (m_pDataProgress != nullptr) {
      m_nDataSent = static_cast<int64_t>(std::min<uint64_t>(sent, static_cast<uint64_t>(m_nDataBytes)));
      m_pDataProgress->Advance(m_nDataSent);
    }
  }
  return true;
}

CSmtpResult CSmtpSession::SendData(IMessageSource& source) {
  if (!IsConnected() || m_waitCancel.Requested()) {
    SetState(SmtpState::kFailed);
    return NoReply();
  }
  const auto fail = [&]() {
    SetState(SmtpState::kFailed);
    return NoReply();
  };
  if (!DiscardUnasked()) return fail();

  // Room for a full buffer, one piece of the source stuffed (every byte a
  // dot after a line feed at worst) and the end of the data.
  const size_t capacity = kStreamBytes + 2 * kSourceBytes + kEndOfData.size();
  if (m_strSendBuffer.size() < capacity) m_strSendBuffer.resize(capacity);
  if (m_strReadBuffer.size() < kSourceBytes) m_strReadBuffer.resize(kSourceBytes);
  char* const buffer = m_strSendBuffer.data();
  size_t fill = 0;
  uint64_t sent = 0;
  m_stuffer.Reset();

  for (;;) {
    if (source.NextCanBeginLinesWithDot()) {
      const size_t got = source.Read(m_strReadBuffer.data(), kSourceBytes);
      if (got == 0) break;
      fill += m_stuffer.Stuff(std::string_view(m_strReadBuffer.data(), got), buffer + fill);
    } else {
      // Lines no dot begins go straight into the buffer, as many as it
      // holds besides the end of the data.
      const size_t got = source.Read(buffer + fill, capacity - kEndOfData.size() - fill);
      if (got == 0) break;
      m_stuffer.Pass(std::string_view(buffer + fill, got));
      fill += got;
    }
    if (fill < kStreamBytes) continue;
    // The whole pieces made so far go on; the rest, less than a piece,
    // moves to the front.
    const size_t n = fill / kChunkBytes * kChunkBytes;
    if (!SendPieces(buffer, n, sent, false)) return fail();
    std::memmove(buffer, buffer + n, fill - n);
    fill -= n;
  }
  // The server must not take what it got for the whole mail: the data is
  // never ended.
  if (source.Failed()) {
    SetState(SmtpState::kFailed);
    return {SmtpOutcome::kAttachmentCutShort, -1, {}};
  }
  std::memcpy(buffer + fill, kEndOfData.data(), kEndOfData.size());
  fill += kEndOfData.size();
  if (!SendPieces(buffer, fill, sent, true)) return fail();

  const int code = ReadReply();
  if (code < 0) {
    fail();
    // The whole mail went out: whether the server has it is what the
    // sender must hear.
    // (A cancel is no news of the server.)
    const SmtpOutcome eOutcome = m_waitCancel.Requested()              ? SmtpOutcome::kNoReply
                                 : m_eLastRead == ReplyRead::kClosed   ? SmtpOutcome::kClosedAfterData
                                 : m_eLastRead == ReplyRead::kTimedOut ? SmtpOutcome::kUnansweredAfterData
                                                                       : SmtpOutcome::kNoReply;
    return {eOutcome, -1, m_strLastReply};
  }
  return {code == 250 ? SmtpOutcome::kSuccess : SmtpOutcome::kRefused, code, m_strLastReply};
}

int CSmtpSession::ReadReply() {
  CSmtpReplyFramer framer;
  const ReplyRead read =
      m_waitCancel.Requested() ? ReplyRead::kClosed : m_dialogue.ReadReply(framer, {m_nTimeoutMs, m_nTimeoutMs, 0}, 4096);
  m_eLastRead = read;
  std::string& received = framer.Text();
  const bool bComplete = read == ReplyRead::kComplete;
  if (read == ReplyRead::kTooLong) {
    // Past the cap the dialogue is out of step for good.
    if (received.size() > CSmtpReplyScanner::kMaxLineBytes) received.resize(CSmtpReplyScanner::kMaxLineBytes);
    SetState(SmtpState::kFailed);
  }
  // The text is kept also when reading failed: it shows what did arrive.
  const size_t length = bComplete ? framer.Scanner().TextLength() : received.size();
  const void* nul = std::memchr(received.data(), '\0', length);
  m_strLastReply.assign(received.data(),
                        nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - received.data())
                                       : length);
  if (!bComplete) return -1;
  return framer.Scanner().Code();
}

CSmtpResult CSmtpSession::Hello() {
  const std::string name = HelloName();
  CSmtpResult reply;
  bool bExtended = false;
  if (m_bUseEhlo) {
    reply = SendCommand("EHLO " + name + "\r\n");
    if (reply.Code() == 250) {
      bExtended = true;
      m_strCapabilities = m_strLastReply;
    }
  }
  if (!bExtended) {
    m_strCapabilities.clear();
    reply = Result(SendCommand("HELO " + name + "\r\n"), 250);
    if (!reply.Succeeded()) return reply;
  }
  SetState(SmtpState::kReady);
  if (bExtended) Login();
  return CSmtpResult::Success();
}

CSmtpResult CSmtpSession::Login() {
  if (m_strUser.empty()) return CSmtpResult::Success();
  m_eLoginFailure = SmtpLoginFailure::kNone;
  m_strAuthStatus.clear();
  const std::string_view token = m_pTokens != nullptr ? m_pTokens->Token() : std::string_view();
  CSmtpResult result;
  if (!token.empty()) {
    result = LoginWithToken(token);
    // Asked once, whatever it answers.
    if (m_eLoginFailure == SmtpLoginFailure::kOAuth2Refused && IsReady() &&
        !std::exchange(m_bTokenRefreshed, true) && m_pTokens->Refresh()) {
      m_eLoginFailure = SmtpLoginFailure::kNone;
      m_strAuthStatus.clear();
      result = LoginWithToken(m_pTokens->Token());
    }
  } else {
    bool bFallBack = true;
    if (IsExtended() && Offers("AUTH", "SCRAM-SHA-256")) result = LoginScram(bFallBack);
    if (bFallBack) {
      m_eLoginFailure = SmtpLoginFailure::kNone;
      result = IsExtended() && Offers("AUTH", "PLAIN") ? LoginPlain() : LoginWithChallenges();
    }
    if (!result.Succeeded() && m_eLoginFailure == SmtpLoginFailure::kNone) {
      m_eLoginFailure = SmtpLoginFailure::kRefused;
    }
  }
  if (result.Succeeded() && IsReady()) SetState(SmtpState::kLoggedIn);
  return result;
}

CSmtpResult CSmtpSession::LoginPlain() {
  // The initial response: no authorization identity, the user, the
  // password, each after a NUL; made at its size, and overwritten once sent.
  Common::CSecret credentials;
  credentials.Reserve(m_strUser.size() + m_password.Size() + 2);
  credentials.Append('\0');
  credentials.Append(m_strUser);
  credentials.Append('\0');
  credentials.Append(m_password);
  const Common::CSecret line = Codec::Base64SecretLine("AUTH PLAIN ", credentials.View());
  return Result(SendCommand(line.View()), 235);
}

CSmtpResult CSmtpSession::LoginWithChallenges() {
  CSmtpResult reply = SendCommand("AUTH LOGIN\r\n");
  if (reply.Code() != 334) return Result(reply, 334);
  int challenges = 0;
  while (reply.Code() == 334) {
    // The challenge is the base64 text after "334 ", read the way servers
    // write it (bytes outside the alphabet passed over), up to a NUL.
    std::string prompt;
    if (m_strLastReply.size() > 4) {
      Codec::AppendBase64Decoded(prompt, std::string_view(m_strLastReply).substr(4), Codec::kBase64LenientRules);
    }
    prompt.resize(std::strlen(prompt.c_str()));
    std::string_view value;
    // A server that keeps asking would hold the exchange for ever: past a
    // few challenges the next one is treated as one we do not know.
    const bool bTooMany = ++challenges > kMaxChallenges;
    if (!bTooMany && Common::EqualsIgnoringAsciiCase(prompt, "Username:")) {
      value = m_strUser;
    } else if (!bTooMany && Common::EqualsIgnoringAsciiCase(prompt, "Password:")) {
      value = m_password.View();
    } else {
      const CSmtpResult unknown{SmtpOutcome::kRefused, 334, m_strLastReply};
      // The server still waits for an answer: cancel the exchange, or it
      // would take the next command for a credential.
      SendCommand("*\r\n");
      return unknown;
    }
    const Common::CSecret line = Codec::Base64SecretLine({}, value);
    reply = SendCommand(line.View());
  }
  return Result(reply, 235);
}

CSmtpResult CSmtpSession::Quit() {
  if (!IsReady()) return CSmtpResult::Success();
  const CSmtpResult result = Result(SendCommand("QUIT\r\n"), 221);
  SetState(SmtpState::kDisconnected);
  return result;
}

uint64_t CSmtpSession::ServerSizeLimit() const {
  // "250-SIZE 10240000": the limit in octets; "SIZE" or "SIZE 0" alone
  // declares none.
  std::string_view rest(m_strCapabilities);
  bool bFirst = true;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::exchange(bFirst, false) || line.size() < 4) continue;
    line.remove_prefix(4);
    const size_t blank = line.find(' ');
    if (!Common::EqualsIgnoringAsciiCase(line.substr(0, blank), "SIZE")) continue;
    if (blank == std::string_view::npos) return 0;
    std::string_view digits = line.substr(blank + 1);
    digits = digits.substr(0, digits.find(' '));
    uint64_t limit = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return 0;
      // Past what any message can reach: as good as none.
      if (limit > (UINT64_MAX - 9) / 10) return 0;
      limit = limit * 10 + static_cast<uint64_t>(c - '0');
    }
    return limit;
  }
  return 0;
}

CSmtpResult CSmtpSession::MailFrom(const std::string& strSender, uint64_t nSize) {
  std::string line = "MAIL FROM: <" + strSender + ">";
  if (nSize != 0) line += " SIZE=" + std::to_string(nSize);
  line += "\r\n";
  CSmtpResult reply = SendCommand(line);
  // A server that wants a login first: log in and ask again, a few times.
  for (int round = 0; reply.Code() == 530 && round < kMaxAuthRounds; ++round) {
    Login();
    reply = SendCommand(line);
  }
  return Result(reply, 250);
}

CSmtpResult CSmtpSession::RcptTo(const std::string& strRecipient) {
  return Result(SendCommand("RCPT TO: <" + strRecipient + ">\r\n"), 250, 251);
}

CSmtpResult CSmtpSession::Data(CSmtpMessage& message) {
  // The text is made before DATA is said: when part of it cannot be read,
  // the transaction is reset and nothing reaches the recipients.
  // Attachment files are opened (and their first bytes read) here, and
  // read to their end only as they go out.
  CComposedSource source;
  const bool bComposed = source.Compose(message);
  return DataComposed(source, bComposed);
}

CSmtpResult CSmtpSession::DataComposed(CComposedSource& source, bool bComposed) {
  m_strUnreadFile.clear();
  if (!bComposed) {
    SendCommand("RSET\r\n");
    return {SmtpOutcome::kAttachmentUnreadable, -1, {}};
  }
  // The message as it travels: the composed text with its dots stuffed
  // and the line break that ends its last line (the end-of-data line
  // begins with it). Only the text around the files can hold dots.
  const int64_t composedBytes = static_cast<int64_t>(source.Size() + CDotStuffer::AddedBy(source.Text())) + 2;

  const CSmtpResult go = Result(SendCommand("DATA\r\n"), 354);
  if (!go.Succeeded()) return go;
  if (m_pProgress != nullptr) m_pProgress->Begin(composedBytes);
  CSmtpResult result;
  {
    // Only the composed text counts, and only while it goes out.
    struct CDataProgressScope {
      CSmtpSession& session;
      CDataProgressScope(CSmtpSession& s, int64_t nBytes) : session(s) {
        session.m_pDataProgress = session.m_pProgress;
        session.m_nDataBytes = nBytes;
        session.m_nDataSent = 0;
      }
      ~CDataProgressScope() { session.m_pDataProgress = nullptr; }
    } scope(*this, composedBytes);
    result = SendData(source);
  }
  if (source.Failed()) m_strUnreadFile = source.UnreadFile();
  // The text counts as sent once the server has taken it.
  if (m_pProgress != nullptr) m_pProgress->Finish(result.Succeeded(), m_nDataSent);
  return result;
}

CSmtpResult CSmtpSession::SendMessage(CSmtpMessage& message) {
  const CSmtpResult unsendable{SmtpOutcome::kNotSendable, -1, {}};
  if (message.m_strSender.empty() || (message.m_strTo.empty() && message.m_toList.empty())) return unsendable;
  // An address that could end the command line early would let its text
  // be read as further commands: such a message is not sent at all.
  if (!IsSendableAddress(message.m_strSender) || !IsSendableAddress(message.m_strTo)) return unsendable;
  // Header values that could add header lines are refused here too,
  // whoever filled the message. (An unreadable attachment is found while
  // composing, after MAIL FROM.)
  std::string detail;
  const SmtpMessageProblem problem = message.Check(detail);
  if (problem != SmtpMessageProblem::kNone && problem != SmtpMessageProblem::kAttachmentUnreadable) return unsendable;
  for (const CSmtpAddress& address : message.m_toList) {
    if (!IsSendableAddress(address.m_strAddress)) return unsendable;
  }
  for (const CSmtpAddress& address : message.m_bccList) {
    if (!IsSendableAddress(address.m_strAddress)) return unsendable;
  }

  // For a server that offers SIZE the message is composed before MAIL
  // FROM, so that its size can be announced (the message's own size: the
  // dots stuffed on the way do not count); for another, after RCPT TO as
  // it always was. A message whose attachment cannot be read goes on as
  // before and is reset after RCPT TO.
  const bool bSized = Offers("SIZE");
  CComposedSource source;
  bool bComposed = false;
  m_nMessageSize = 0;
  uint64_t announced = 0;
  if (bSized) {
    bComposed = source.Compose(message);
    if (bComposed) {
      m_nMessageSize = source.Size();
      const uint64_t limit = ServerSizeLimit();
      if (limit != 0 && m_nMessageSize > limit) return {SmtpOutcome::kTooLarge, -1, {}};
      announced = m_nMessageSize;
    }
  }

  const CSmtpResult from = MailFrom(message.m_strSender, announced);
  if (!from.Succeeded()) return from;

  int accepted = 0;
  CSmtpResult last;
  auto send = [&](const std::string& address) {
    last = RcptTo(address);
    if (last.Succeeded()) ++accepted;
  };
  if (!message.m_strTo.empty()) send(message.m_strTo);
  for (const CSmtpAddress& address : message.m_toList) send(address.m_strAddress);
  for (const CSmtpAddress& address : message.m_bccList) send(address.m_strAddress);

  const CSmtpResult result = accepted == 0 ? last : bSized ? DataComposed(source, bComposed) : Data(message);
  // A refused transaction may still be open on the server, which would then
  // refuse the next MAIL FROM: reset it, keeping the refusal as the last
  // reply.
  if (result.Outcome() == SmtpOutcome::kRefused && IsReady()) {
    SendCommand("RSET\r\n");
    m_strLastReply = result.Reply();
  }
  return result;
}
