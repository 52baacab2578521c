// The POP3 dialogue of CPopClient: USER/PASS, STAT, TOP, RETR, DELE, QUIT.
#include <cstdio>
#include <cstring>

#include "api/Globals.h"
#include "common/Cp932.h"
#include "pop3/PopClient.h"
#include "ui/ReportStatus.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kMultiLineEnd = "\r\n.\r\n";

std::string NumberedCommand(const char* format, int32_t nNumber) {
  char line[64];
  std::snprintf(line, sizeof line, format, static_cast<int>(nNumber));
  return line;
}

}  // namespace

bool IsPositiveReply(std::string_view reply) { return reply.substr(0, 3) == "+OK"; }

bool IsSafeCommandArgument(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void UndoDotStuffing(std::string& reply) {
  const size_t size = reply.size();
  size_t read = reply.find('\n');  // the status line stays as it is
  if (read == std::string::npos) return;
  ++read;
  size_t write = read;
  while (read < size) {
    // A line begins here. The terminating line is the single dot; every
    // other line that begins with a dot carries one extra.
    if (reply[read] == '.' && reply.compare(read, std::string::npos, ".\r\n") != 0) ++read;
    const void* lf = std::memchr(reply.data() + read, '\n', size - read);
    const size_t next = lf == nullptr ? size : static_cast<size_t>(static_cast<const char*>(lf) - reply.data()) + 1;
    if (write != read) std::memmove(reply.data() + write, reply.data() + read, next - read);
    write += next - read;
    read = next;
  }
  reply.resize(write);
}

std::string CutSubject(std::string_view reply) {
  const size_t s = Common::Cp932Find(reply, "Subject:");
  if (s == std::string_view::npos) return {};
  const size_t e = Common::Cp932Find(reply, kLineEnd, s);
  if (e == std::string_view::npos || e < s + 9) return {};
  return std::string(reply.substr(s + 9, e - (s + 9)));
}

int CPopClient::Command(const std::string& line, std::string& reply, const char* terminator, bool bMultiLine) {
  Send(line.data(), static_cast<int>(line.size()));  // a failed send shows as a missing reply
  return WaitReply(reply, terminator, kReplyTimeoutMs, bMultiLine);
}

int CPopClient::Login(const std::string& host, int nPort, const std::string& user, const std::string& password) {
  m_bDataArrived = 0;
  m_bConnected = 0;
  m_nBuffered = 0;
  m_bClosed = 0;
  m_bConnectFailed = 0;
  m_bPeerClosed = 0;
  m_bReceiveHeld = 0;
  if (m_hSocket == Platform::kInvalidSocket) Create();
  if (!Connect(host, nPort)) m_bConnectFailed = 1;
  if (!WaitConnected(kConnectTimeoutMs)) {
    ReportStatus(g_dlgMsg, "POP接続タイムアウト");
    return 0;
  }
  std::string reply;
  // A line break in a name or password would end the command early and
  // smuggle in a command of its own: such text is never sent.
  if (!IsSafeCommandArgument(user) || !Command("user " + user + kLineEnd, reply, kLineEnd) ||
      !IsPositiveReply(reply)) {
    ReportStatus(g_dlgMsg, "POPユーザーエラー");
    return 0;
  }
  if (!IsSafeCommandArgument(password) || !Command("pass " + password + kLineEnd, reply, kLineEnd) ||
      !IsPositiveReply(reply)) {
    ReportStatus(g_dlgMsg, "POPパスワードエラー");
    return 0;
  }
  return 1;
}

int CPopClient::Stat(std::string& text) {
  text.clear();
  if (!m_bConnected) return 0;
  std::string reply;
  if (!Command("stat\r\n", reply, kLineEnd) || !IsPositiveReply(reply)) return 0;
  if (reply.size() > 4) text = reply.substr(4);
  return 1;
}

int CPopClient::GetSubject(int32_t nNumber, std::string& subject) {
  subject.clear();
  if (!m_bConnected) return 0;
  std::string reply;
  if (!Command(NumberedCommand("top %d 1\r\n", nNumber), reply, kMultiLineEnd, true) || !IsPositiveReply(reply)) {
    return 0;
  }
  subject = CutSubject(reply);
  return 1;
}

int CPopClient::Retrieve(int32_t nNumber, std::string& message) {
  message.clear();
  if (!m_bConnected) return 0;
  std::string reply;
  if (!Command(NumberedCommand("retr %d\r\n", nNumber), reply, kMultiLineEnd, true) || !IsPositiveReply(reply)) {
    return 0;
  }
  // The reply ends with its terminating line; bytes after it are no part
  // of it.
  reply.resize(m_nReplyEnd);
  UndoDotStuffing(reply);
  message = std::move(reply);
  return 1;
}

int CPopClient::Delete(int32_t nNumber) {
  if (!m_bConnected) return 0;
  std::string reply;
  return Command(NumberedCommand("dele %d\r\n", nNumber), reply, kLineEnd) && IsPositiveReply(reply) ? 1 : 0;
}

void CPopClient::Quit() {
  if (m_bConnected) {
    std::string reply;
    Command("quit\r\n", reply, kLineEnd);
  }
  m_bClosed = 1;
  Close();
}
