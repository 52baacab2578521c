// The POP3 dialogue of CPopClient: USER/PASS, STAT, TOP, RETR, UIDL, DELE, QUIT.
#include <cstdint>
#include <cstdio>

#include "common/AsciiText.h"
#include "common/Cp932.h"
#include "net/AsyncSocketChannel.h"
#include "platform/Clock.h"
#include "pop3/PopClient.h"
#include "ui/TransferProgress.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string NumberedCommand(const char* format, int32_t nNumber) {
  char line[64];
  std::snprintf(line, sizeof line, format, static_cast<int>(nNumber));
  return line;
}

}  // namespace

int64_t AnnouncedOctets(std::string_view statusLine) {
  // "+OK", the size in decimal digits, then the word "octets".
  if (!statusLine.starts_with("+OK ")) return -1;
  size_t at = 4;
  while (at < statusLine.size() && statusLine[at] == ' ') ++at;
  int64_t size = 0;
  const size_t digits = at;
  for (; at < statusLine.size() && statusLine[at] >= '0' && statusLine[at] <= '9'; ++at) {
    // Past a size no message has, nothing is announced.
    if (size > (INT64_MAX - 9) / 10) return -1;
    size = size * 10 + (statusLine[at] - '0');
  }
  if (at == digits || at >= statusLine.size() || statusLine[at] != ' ') return -1;
  const std::string_view word = statusLine.substr(at + 1, 6);
  return Common::EqualsIgnoringAsciiCase(word, "octets") ? size : -1;
}

bool IsSafeCommandArgument(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string CutSubject(std::string_view reply) {
  // The header lines after the status line, up to the empty line; the
  // field name is matched ignoring case, only at the start of a line.
  size_t pos = reply.find(kLineEnd);
  while (pos != std::string_view::npos) {
    pos += 2;
    const size_t e = reply.find(kLineEnd, pos);
    if (e == std::string_view::npos || e == pos) return {};
    const std::string_view line = reply.substr(pos, e - pos);
    if (line.size() >= 8 && Common::EqualsIgnoringAsciiCase(line.substr(0, 8), "Subject:")) {
      // One byte after the colon is skipped, whatever it is; the folding
      // line breaks of the continuation lines go, their blanks stay.
      std::string subject(line.size() > 9 ? line.substr(9) : std::string_view());
      size_t next = e + 2;
      while (next < reply.size() && (reply[next] == ' ' || reply[next] == '\t')) {
        const size_t end = reply.find(kLineEnd, next);
        if (end == std::string_view::npos) break;
        subject.append(reply.substr(next, end - next));
        next = end + 2;
      }
      return subject;
    }
    pos = e;
  }
  return {};
}

int CPopClient::Login(const std::string& host, int nPort, const std::string& user, const std::string& password) {
  // An earlier connection ends here, without QUIT.
  SetState(PopState::kDisconnected);
  m_pChannel.reset();
  m_waitCancel.Reset();
  const uint32_t start = Platform::GetTickCount32();
  SetState(PopState::kConnecting);
  if (!OpenChannel(host, nPort)) return 0;
  // The greeting's text is not used, and one that does not come shows as a
  // missing USER reply; but it must come while the connection wait lasts.
  CPopReplyReader greeting(PopReplyKind::kSingleLine);
  ReadReply(greeting);
  if (m_waitCancel.Requested()) {
    // Called off while waiting: not a fault of the server's to report.
    SetState(PopState::kFailed);
    return 0;
  }
  if (Platform::GetTickCount32() - start >= kConnectTimeoutMs) {
    SetState(PopState::kFailed);
    Report("POP接続タイムアウト");
    return 0;
  }
  SetState(PopState::kAuthorization);
  // A greeting past its cap leaves the stream out of step: USER then fails
  // at once, as after a greeting that never came.
  if (greeting.Status() == PopReplyStatus::kTooLong) SetState(PopState::kFailed);
  if (m_eSecurity == Common::ServerSecurity::kStartTls && !SwitchToTls(host, start)) return 0;
  std::string reply;
  // A line break in a name or password would end the command early and
  // smuggle in a command of its own: such text is never sent.
  if (!IsSafeCommandArgument(user) || !Command("user " + user + kLineEnd, PopReplyKind::kSingleLine, reply)) {
    Report("POPユーザーエラー");
    return 0;
  }
  if (!IsSafeCommandArgument(password) ||
      !Command("pass " + password + kLineEnd, PopReplyKind::kSingleLine, reply)) {
    Report("POPパスワードエラー");
    return 0;
  }
  SetState(PopState::kTransaction);
  return 1;
}

int CPopClient::Stat(std::string& text) {
  text.clear();
  if (m_eState != PopState::kTransaction) return 0;
  std::string reply;
  if (!Command("stat\r\n", PopReplyKind::kSingleLine, reply)) return 0;
  if (reply.size() > 4) text = reply.substr(4);
  return 1;
}

int CPopClient::GetSubject(int32_t nNumber, std::string& subject) {
  subject.clear();
  if (m_eState != PopState::kTransaction) return 0;
  std::string reply;
  if (!Command(NumberedCommand("top %d 1\r\n", nNumber), PopReplyKind::kMultiLine, reply)) return 0;
  subject = CutSubject(reply);
  return 1;
}

int CPopClient::Retrieve(int32_t nNumber, std::string& message) {
  message.clear();
  if (m_eState != PopState::kTransaction) return 0;
  std::string reply;
  // The same command and reads with or without anyone watching: the size
  // comes from the status line, never from a LIST of our own.
  if (m_pProgress != nullptr) m_pProgress->Begin(-1);
  if (!Command(NumberedCommand("retr %d\r\n", nNumber), PopReplyKind::kMessage, reply, m_pProgress)) {
    // What arrived before the failure is no longer known here; the listener
    // has been told the last count.
    if (m_pProgress != nullptr) m_pProgress->Finish(false, -1);
    return 0;
  }
  UndoDotStuffing(reply);
  if (m_pProgress != nullptr) {
    // The message without the status line and the terminating line.
    const size_t statusEnd = reply.find("\r\n");
    const size_t framing = (statusEnd == std::string::npos ? reply.size() : statusEnd + 2) + 3;
    m_pProgress->Finish(true, reply.size() > framing ? static_cast<int64_t>(reply.size() - framing) : 0);
  }
  message = std::move(reply);
  return 1;
}

int CPopClient::GetUniqueId(int32_t nNumber, std::string& uid) {
  uid.clear();
  if (m_eState != PopState::kTransaction) return 0;
  std::string reply;
  if (!Command(NumberedCommand("uidl %d\r\n", nNumber), PopReplyKind::kSingleLine, reply)) return 0;
  // "+OK", the number, then the id: printable characters 0x21..0x7E.
  size_t at = 3;
  while (at < reply.size() && reply[at] == ' ') ++at;
  while (at < reply.size() && reply[at] >= '0' && reply[at] <= '9') ++at;
  while (at < reply.size() && reply[at] == ' ') ++at;
  size_t end = at;
  while (end < reply.size() && reply[end] > 0x20 && reply[end] < 0x7F) ++end;
  uid = reply.substr(at, end - at);
  return 1;
}

int CPopClient::Delete(int32_t nNumber) {
  if (m_eState != PopState::kTransaction) return 0;
  std::string reply;
  return Command(NumberedCommand("dele %d\r\n", nNumber), PopReplyKind::kSingleLine, reply) ? 1 : 0;
}

void CPopClient::Quit() {
  if (IsConnected()) {
    std::string reply;
    Command("quit\r\n", PopReplyKind::kSingleLine, reply);
  }
  SetState(PopState::kDisconnected);
}
