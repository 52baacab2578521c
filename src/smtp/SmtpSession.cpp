#include "smtp/SmtpSession.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "codec/Base64Lines.h"
#include "common/AsciiText.h"
#include "common/ByteOrder.h"
#include "net/BlockingSocketChannel.h"
#include "net/TlsChannel.h"
#include "platform/BlockingSocket.h"
#include "platform/Clock.h"
#include "platform/HostPaths.h"
#include "platform/LifecycleTrace.h"
#include "smtp/Base64Coder.h"
#include "smtp/ComposedText.h"
#include "smtp/SmtpMessage.h"
#include "smtp/SmtpReply.h"
#include "ui/TransferProgress.h"

namespace {

// The name we greet with: the computer's name when it can be sent as it
// is, else "localhost".
std::string HelloName() {
  std::string name = Platform::GetComputerName();
  if (name.empty()) return "localhost";
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7F) return "localhost";
  }
  return name;
}

}  // namespace

bool IsSendableAddress(std::string_view address) {
  for (char c : address) {
    if (c == '\r' || c == '\n' || c == '\0' || c == '<' || c == '>') return false;
  }
  return true;
}

CSmtpSession::CSmtpSession() {
  Platform::TraceLifecycle("construct CSmtpSession");
  m_nPort = Common::HostToNetwork16(Platform::LookUpServicePort("smtp", "tcp", 25));
}

CSmtpSession::~CSmtpSession() {
  Close();
  Platform::TraceLifecycle("destroy CSmtpSession");
}

int CSmtpSession::OnWarning(int, const std::string&) { return 0; }

int CSmtpSession::OnError(int, const std::string&) { return 0; }

void CSmtpSession::OnReply(const char*, int, const std::string&) {}

int CSmtpSession::OnProgress(const char*, uint32_t, uint32_t) { return 1; }

std::unique_ptr<IChannel> CSmtpSession::SwapChannel(std::unique_ptr<IChannel> pChannel) {
  std::swap(m_pChannel, pChannel);
  return pChannel;
}

void CSmtpSession::CloseChannel() {
  if (m_pChannel == nullptr) return;
  m_pChannel->Close();
  m_pChannel.reset();
}

uint32_t CSmtpSession::TimeoutMs() const {
  // Large settings are capped so the product never wraps.
  const uint64_t ms = static_cast<uint64_t>(m_nTimeout) * 1000u;
  return ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(ms);
}

int CSmtpSession::Connect(const std::string& strHost, int nPort) {
  if (IsConnected() && m_bReady) Quit();
  CloseChannel();
  m_bReady = 0;
  m_bExtended = 0;
  m_bSecure = false;
  m_bLoggedIn = false;
  m_bLoginFailed = false;
  m_strCapabilities.clear();
  m_eTlsFailure = Platform::TlsFailure::kNone;

  const uint32_t start = Platform::GetTickCount32();
  const uint16_t port =
      nPort > 0 && nPort <= 65535 ? static_cast<uint16_t>(nPort) : Common::NetworkToHost16(m_nPort);
  static CBlockingSocketConnector s_socketConnector;
  IChannelConnector& connector = m_pConnector != nullptr ? *m_pConnector : s_socketConnector;
  if (m_eSecurity == Common::ServerSecurity::kImplicitTls) {
    CTlsConnector tls(connector);
    m_pChannel = tls.Connect(strHost, port, TimeoutMs());
    m_eTlsFailure = tls.LastFailure();
    m_bSecure = m_pChannel != nullptr;
  } else {
    if (m_eSecurity == Common::ServerSecurity::kStartTls) {
      m_eTlsFailure = CheckTlsUsable(strHost);
      if (m_eTlsFailure != Platform::TlsFailure::kNone) return 0;
    }
    m_pChannel = connector.Connect(strHost, port, TimeoutMs());
  }
  if (!IsConnected()) {
    m_pChannel.reset();
    return 0;
  }

  const int greeting = SendCommand(static_cast<const char*>(nullptr));
  if (greeting != 220) {
    Fail(greeting);
    Close();
    return 0;
  }
  if (m_eSecurity == Common::ServerSecurity::kStartTls && !SwitchToTls(strHost, start)) {
    Close();
    return 0;
  }
  if (Hello() != 0) {
    Close();
    return 0;
  }
  if (m_bRequireLogin && !m_strUser.empty() && !m_bLoggedIn) {
    m_bLoginFailed = true;
    Close();
    return 0;
  }
  return 1;
}

bool CSmtpSession::SwitchToTls(const std::string& strHost, uint32_t start) {
  // No HELO here: a server that does not know EHLO offers no STARTTLS.
  int code = SendCommand("EHLO " + HelloName() + "\r\n");
  if (code == 250) m_strCapabilities = m_strLastReply;
  if (code == -1) {
    m_eTlsFailure = Platform::TlsFailure::kClosed;
    return false;
  }
  if (code != 250 || !Offers("STARTTLS")) {
    m_eTlsFailure = Platform::TlsFailure::kNotOffered;
    return false;
  }
  code = SendCommand("STARTTLS\r\n");
  if (code == -1) {
    m_eTlsFailure = Platform::TlsFailure::kClosed;
    return false;
  }
  if (code != 220) {
    m_eTlsFailure = Platform::TlsFailure::kNotOffered;
    return false;
  }
  // Whatever came after the 220 was sent before the greeting, in
  // plaintext, by someone who may not be the server: it is never read as a
  // reply of the encrypted session.
  if (m_nBytesAfterReply > 0) {
    m_eTlsFailure = Platform::TlsFailure::kInjected;
    return false;
  }
  const uint32_t elapsed = Platform::GetTickCount32() - start;
  const uint32_t left = elapsed >= TimeoutMs() ? 0 : TimeoutMs() - elapsed;
  m_pChannel = StartTls(std::move(m_pChannel), strHost, left, true, m_eTlsFailure);
  if (m_pChannel == nullptr) return false;
  m_bSecure = true;
  // What the server offered in plaintext may have been forged.
  m_bExtended = 0;
  m_strCapabilities.clear();
  return true;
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
  if (IsConnected() && m_bReady) Quit();
  CloseChannel();
  m_bReady = 0;
}

int CSmtpSession::SendCommand(const char* pszCommand) {
  if (pszCommand == nullptr) return Transact(nullptr, nullptr, 0, false);
  return Transact(pszCommand, pszCommand, std::strlen(pszCommand), true);
}

int CSmtpSession::SendCommand(std::string_view command) {
  // The hooks see the command as a C string, so it travels in a string that
  // owns its terminating NUL.
  const std::string text(command);
  return Transact(text.c_str(), text.data(), text.size(), true);
}

bool CSmtpSession::DiscardUnasked() {
  // Only what has already arrived, without waiting for more. A server that
  // never stops sending is given up on: after a whole reply's worth of
  // unasked bytes (at full speed, at once) or after the time-out (a steady
  // trickle), and the dialogue is out of step for good.
  const uint32_t timeoutMs = TimeoutMs();
  const uint32_t start = Platform::GetTickCount32();
  std::string discard;
  size_t total = 0;
  while (m_pChannel->Read(discard, 4096, 0) == ChannelStatus::kData) {
    total += discard.size();
    discard.clear();
    if (total > CSmtpReplyScanner::kMaxReplyBytes) {
      CloseChannel();
      return false;
    }
    if (static_cast<uint32_t>(Platform::GetTickCount32() - start) >= timeoutMs) return false;
  }
  return true;
}

int CSmtpSession::Transact(const char* pszCommand, const char* data, size_t length,
                           bool bHasCommand) {
  if (!IsConnected()) return -1;

  // Once a reply failed to come whole (a time-out, a cut, no reply code, a
  // reply past its cap) or a command could not go out, a late reply would
  // be taken for the next command's: the connection is closed, and every
  // later command (QUIT too) fails at once. The one exception is the silent
  // EHLO, which HELO still follows on the same connection.
  const bool bKeepOpen = bHasCommand && std::string_view(pszCommand).starts_with("EHLO ");
  const auto fail = [&]() {
    if (!bKeepOpen) CloseChannel();
    return -1;
  };

  if (bHasCommand) {
    // Whatever the server sent unasked (or after the last reply) would be
    // taken for the reply to this command.
    if (!DiscardUnasked()) return fail();

    uint64_t sent = 0;
    const PiecesSent result = SendPieces(pszCommand, data, length, sent, length);
    if (result == PiecesSent::kFailed) return fail();
    if (result == PiecesSent::kStopped) return -1;
  }

  const int code = ReadReply();
  if (code < 0) return fail();
  OnReply(bHasCommand ? pszCommand : nullptr, code, m_strLastReply);
  return code;
}

CSmtpSession::PiecesSent CSmtpSession::SendPieces(const char* pszCommand, const char* data, size_t n,
                                                  uint64_t& sent, uint64_t total) {
  const uint32_t timeoutMs = TimeoutMs();
  size_t done = 0;
  while (done < n) {
    const size_t room = kChunkBytes - static_cast<size_t>(sent % kChunkBytes);
    const size_t piece = std::min(n - done, room);
    const bool bMore = sent + piece < total;
    if (!m_pChannel->Send(std::string_view(data + done, piece), timeoutMs, bMore)) return PiecesSent::kFailed;
    done += piece;
    sent += piece;
    // A piece counts once it is whole (or the text's last).
    if (sent % kChunkBytes != 0 && sent < total) continue;
    if (m_pDataProgress != nullptr) {
      m_nDataSent = static_cast<int64_t>(std::min<uint64_t>(sent, static_cast<uint64_t>(m_nDataBytes)));
      m_pDataProgress->Advance(m_nDataSent);
    }
    if (total > kChunkBytes &&
        OnProgress(pszCommand, static_cast<uint32_t>(sent), static_cast<uint32_t>(total)) == 0) {
      m_pChannel->Send({}, timeoutMs, false);  // what was sent so far still goes out
      return PiecesSent::kStopped;
    }
  }
  return PiecesSent::kSent;
}

int CSmtpSession::TransactComposed(CComposedText& composed) {
  if (!IsConnected()) return -1;
  const auto fail = [&]() {
    CloseChannel();
    return -1;
  };
  if (!DiscardUnasked()) return fail();

  static constexpr std::string_view kEndOfData = "\r\n.\r\n";
  const std::string_view text = composed.m_strText;
  const char* const command = composed.m_strText.c_str();
  const uint64_t total = composed.Size() + kEndOfData.size();
  uint64_t sent = 0;
  PiecesSent state = PiecesSent::kSent;

  // Room for a full buffer plus what one file piece and the last line of
  // a file add to it.
  Codec::Base64LineEncoder encoder(CComposedFile::kLineLength);
  const size_t capacity = kStreamBytes + encoder.EncodeBound(CComposedFile::kReadBytes) + 2 * encoder.FinishBound();
  if (m_strSendBuffer.size() < capacity) m_strSendBuffer.resize(capacity);
  if (m_strReadBuffer.size() < CComposedFile::kReadBytes) m_strReadBuffer.resize(CComposedFile::kReadBytes);
  char* const buffer = m_strSendBuffer.data();
  size_t fill = 0;

  // Hands on the whole pieces made so far (with 'bAll' everything) and
  // keeps the rest, less than a piece, at the front. Between calls 'fill'
  // stays below kStreamBytes.
  const auto flush = [&](bool bAll) {
    const size_t n = bAll ? fill : fill / kChunkBytes * kChunkBytes;
    state = SendPieces(command, buffer, n, sent, total);
    if (state != PiecesSent::kSent) return false;
    std::memmove(buffer, buffer + n, fill - n);
    fill -= n;
    return true;
  };
  const auto put = [&](std::string_view part) {
    while (!part.empty()) {
      const size_t n = std::min(part.size(), kStreamBytes - fill);
      std::memcpy(buffer + fill, part.data(), n);
      fill += n;
      part.remove_prefix(n);
      if (fill >= kStreamBytes && !flush(false)) return false;
    }
    return true;
  };

  bool bSent = true;
  size_t at = 0;
  for (CComposedFile& file : composed.m_files) {
    if (!put(text.substr(at, file.nAt - at))) {
      bSent = false;
      break;
    }
    at = file.nAt;
    uint64_t left = file.nBytes;
    std::string_view piece(file.strFirst);
    if (piece.size() > left) piece = piece.substr(0, static_cast<size_t>(left));
    for (;;) {
      left -= piece.size();
      fill += encoder.Encode(piece, buffer + fill);
      if (fill >= kStreamBytes && !flush(false)) {
        bSent = false;
        break;
      }
      if (left == 0) break;
      const size_t want = left < CComposedFile::kReadBytes ? static_cast<size_t>(left) : CComposedFile::kReadBytes;
      const int64_t got = file.pFile->Read(m_strReadBuffer.data(), want);
      if (got <= 0) {
        // Unreadable, or shorter than when the mail was made: the server
        // must not take what it got for the whole mail, so the data is
        // never ended.
        m_strUnreadFile = file.strPath;
        return fail();
      }
      piece = std::string_view(m_strReadBuffer.data(), static_cast<size_t>(got));
    }
    if (!bSent) break;
    fill += encoder.Finish(buffer + fill);
    file.pFile->Close();
    if (fill >= kStreamBytes && !flush(false)) {
      bSent = false;
      break;
    }
  }
  if (bSent) bSent = put(text.substr(at)) && put(kEndOfData) && flush(true);
  if (!bSent) {
    if (state == PiecesSent::kFailed) return fail();
    return -1;  // stopped by OnProgress
  }

  const int code = ReadReply();
  if (code < 0) return fail();
  OnReply(command, code, m_strLastReply);
  return code;
}

int CSmtpSession::ReadReply() {
  const uint32_t timeoutMs = TimeoutMs();
  const uint32_t start = Platform::GetTickCount32();
  std::string received;
  CSmtpReplyScanner scanner;
  bool bComplete = false;

  for (;;) {
    const uint32_t elapsed = Platform::GetTickCount32() - start;
    if (elapsed >= timeoutMs) break;
    const ChannelStatus status = m_pChannel->Read(received, 4096, timeoutMs - elapsed);
    if (status == ChannelStatus::kTimedOut) continue;
    if (status != ChannelStatus::kData) break;  // closed by the server, or an error
    if (scanner.Feed(received)) {
      bComplete = true;
      break;
    }
    if (scanner.TooLong()) {
      // Past the cap the dialogue is out of step for good.
      if (received.size() > CSmtpReplyScanner::kMaxLineBytes) received.resize(CSmtpReplyScanner::kMaxLineBytes);
      CloseChannel();
      break;
    }
  }

  // The text is kept also when reading failed: it shows what did arrive.
  const size_t length = bComplete ? scanner.TextLength() : received.size();
  m_nBytesAfterReply = 0;
  if (bComplete) {
    const size_t lineEnd = received.find('\n', scanner.TextLength());
    if (lineEnd != std::string::npos) m_nBytesAfterReply = received.size() - (lineEnd + 1);
  }
  const void* nul = std::memchr(received.data(), '\0', length);
  m_strLastReply.assign(received.data(),
                        nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - received.data())
                                       : length);
  if (!bComplete) return -1;
  return scanner.Code();
}

void CSmtpSession::Fail(int nCode) {
  if (nCode == -1) m_bReady = 0;
  OnError(nCode, m_strLastReply);
}

int CSmtpSession::Hello() {
  const std::string name = HelloName();
  int code = -1;
  if (m_bUseEhlo) {
    code = SendCommand("EHLO " + name + "\r\n");
    if (code == 250) {
      m_bExtended = 1;
      m_strCapabilities = m_strLastReply;
    }
  }
  if (code != 250) {
    m_bExtended = 0;
    code = SendCommand("HELO " + name + "\r\n");
    if (code != 250) {
      Fail(code);
      return code;
    }
  }
  m_bReady = 1;
  if (m_bExtended) Login();
  return 0;
}

int CSmtpSession::Login() {
  if (m_strUser.empty()) return 0;
  const int code = m_bExtended && Offers("AUTH", "PLAIN") ? LoginPlain() : LoginWithChallenges();
  if (code == 0) m_bLoggedIn = true;
  return code;
}

int CSmtpSession::LoginPlain() {
  for (;;) {
    // The initial response: no authorization identity, the user, the
    // password, each after a NUL.
    std::string credentials;
    credentials.reserve(m_strUser.size() + m_strPassword.size() + 2);
    credentials += '\0';
    credentials += m_strUser;
    credentials += '\0';
    credentials += m_strPassword;
    CBase64Coder encoder;
    encoder.Encode(credentials.data(), credentials.size());
    std::fill(credentials.begin(), credentials.end(), '\0');
    std::string line = "AUTH PLAIN ";
    line.append(encoder.GetEncoded(), encoder.GetEncodedLength());
    line += "\r\n";
    int code = SendCommand(line);
    std::fill(line.begin(), line.end(), '\0');
    if (code == 235) return 0;
    if (code == 535) {
      if (OnWarning(535, m_strLastReply) == 1) continue;
      OnError(535, m_strLastReply);
      return 535;
    }
    if (code == -1) m_bReady = 0;
    OnWarning(code, m_strLastReply);
    return code;
  }
}

int CSmtpSession::LoginWithChallenges() {
  for (;;) {
    if (m_strUser.empty()) return 0;
    int code = SendCommand("AUTH LOGIN\r\n");
    if (code != 334) {
      OnWarning(code, m_strLastReply);
      return code;
    }
    int challenges = 0;
    while (code == 334) {
      // The challenge is the base64 text after "334 ".
      const std::string challenge = m_strLastReply.size() > 4 ? m_strLastReply.substr(4) : std::string();
      CBase64Coder decoder;
      decoder.DecodeString(challenge.c_str());
      const char* prompt = decoder.GetDecoded();
      const std::string* value = nullptr;
      // A server that keeps asking would hold the exchange for ever: past a
      // few challenges the next one is treated as one we do not know.
      const bool bTooMany = ++challenges > kMaxChallenges;
      if (!bTooMany && Common::EqualsIgnoringAsciiCase(prompt, "Username:")) {
        value = &m_strUser;
      } else if (!bTooMany && Common::EqualsIgnoringAsciiCase(prompt, "Password:")) {
        value = &m_strPassword;
      } else {
        OnError(334, m_strLastReply);
        // The server still waits for an answer: cancel the exchange, or it
        // would take the next command for a credential.
        if (SendCommand("*\r\n") == -1) m_bReady = 0;
        return 334;
      }
      CBase64Coder encoder;
      encoder.Encode(value->data(), value->size());
      std::string line(encoder.GetEncoded(), encoder.GetEncodedLength());
      line += "\r\n";
      code = SendCommand(line);
      if (code == 535) {
        code = OnWarning(535, m_strLastReply);
        if (code == 0) {
          OnError(535, m_strLastReply);
          return 535;
        }
      }
    }
    if (code == 1) continue;  // OnWarning asked for another attempt
    if (code == 235) return 0;
    Fail(code);
    return code;
  }
}

int CSmtpSession::Quit() {
  if (!m_bReady) return 0;
  const int code = SendCommand("QUIT\r\n");
  if (code != 221) {
    if (code == -1) m_bReady = 0;
    OnError(code, m_strLastReply);
  }
  m_bReady = 0;
  return code == 221 ? 0 : code;
}

int CSmtpSession::MailFrom(const std::string& strSender) {
  const std::string line = "MAIL FROM: <" + strSender + ">\r\n";
  int code = SendCommand(line);
  // A server that wants a login first: log in and ask again, a few times.
  for (int round = 0; code == 530 && round < kMaxAuthRounds; ++round) {
    Login();
    code = SendCommand(line);
  }
  if (code == 250) return 0;
  Fail(code);
  return code;
}

int CSmtpSession::RcptTo(const std::string& strRecipient) {
  const int code = SendCommand("RCPT TO: <" + strRecipient + ">\r\n");
  if (code == 250 || code == 251) return 0;
  OnWarning(code, m_strLastReply);
  return code;
}

int CSmtpSession::Data(CSmtpMessage& message) {
  // The text is made before DATA is said: when part of it cannot be read,
  // the transaction is reset and nothing reaches the recipients.
  // Attachment files are opened (and their first bytes read) here, and
  // read to their end only as they go out.
  m_strUnreadFile.clear();
  CComposedText composed;
  if (!message.Compose(composed)) {
    const int reset = SendCommand("RSET\r\n");
    if (reset == -1) m_bReady = 0;
    OnError(-1, m_strLastReply);
    return -1;
  }
  // The message as it travels: the composed text and the line break that
  // ends its last line (the end-of-data line begins with it).
  const int64_t composedBytes = static_cast<int64_t>(composed.Size()) + 2;

  int code = SendCommand("DATA\r\n");
  if (code != 354) {
    Fail(code);
    return code;
  }
  if (m_pProgress != nullptr) m_pProgress->Begin(composedBytes);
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
    if (composed.m_files.empty()) {
      std::string& text = composed.m_strText;
      text += "\r\n.\r\n";
      code = Transact(text.c_str(), text.data(), text.size(), true);
    } else {
      code = TransactComposed(composed);
    }
  }
  // The text counts as sent once the server has taken it.
  if (m_pProgress != nullptr) m_pProgress->Finish(code == 250, m_nDataSent);
  if (code == 250) return 0;
  Fail(code);
  return code;
}

int CSmtpSession::SendMessage(CSmtpMessage& message) {
  if (message.m_strSender.empty() || (message.m_strTo.empty() && message.m_toList.IsEmpty())) {
    return -1;
  }
  // An address that could end the command line early would let its text
  // be read as further commands: such a message is not sent at all.
  if (!IsSendableAddress(message.m_strSender) || !IsSendableAddress(message.m_strTo)) return -1;
  // Header values that could add header lines or end the data early are
  // refused here too, whoever filled the message.
  // (An unreadable attachment is found while composing, after MAIL FROM.)
  std::string detail;
  const SmtpMessageProblem problem = message.Check(detail);
  if (problem != SmtpMessageProblem::kNone && problem != SmtpMessageProblem::kAttachmentUnreadable) return -1;
  for (const CSmtpAddress& address : message.m_toList) {
    if (!IsSendableAddress(address.m_strAddress)) return -1;
  }
  for (const CSmtpAddress& address : message.m_bccList) {
    if (!IsSendableAddress(address.m_strAddress)) return -1;
  }

  const int from = MailFrom(message.m_strSender);
  if (from != 0) return from;

  int accepted = 0;
  int last = 0;
  auto send = [&](const std::string& address) {
    last = RcptTo(address);
    if (last == 0) ++accepted;
  };
  if (!message.m_strTo.empty()) send(message.m_strTo);
  for (const CSmtpAddress& address : message.m_toList) send(address.m_strAddress);
  for (const CSmtpAddress& address : message.m_bccList) send(address.m_strAddress);

  int result = last;
  if (accepted == 0) {
    Fail(last);
  } else {
    result = Data(message);
  }
  // A refused transaction may still be open on the server, which would then
  // refuse the next MAIL FROM: reset it, keeping the refusal as the last
  // reply.
  if (result > 0 && m_bReady) {
    const std::string refusal = m_strLastReply;
    if (SendCommand("RSET\r\n") == -1) m_bReady = 0;
    m_strLastReply = refusal;
  }
  return result;
}
