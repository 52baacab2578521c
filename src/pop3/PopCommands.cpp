// The POP3 dialogue of CPopClient: USER/PASS, STAT, TOP, RETR, DELE, QUIT.
#include <cstdio>

#include "common/Cp932.h"
#include "net/AsyncSocketChannel.h"
#include "platform/Clock.h"
#include "pop3/PopClient.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string NumberedCommand(const char* format, int32_t nNumber) {
  char line[64];
  std::snprintf(line, sizeof line, format, static_cast<int>(nNumber));
  return line;
}

}  // namespace

bool IsSafeCommandArgument(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string CutSubject(std::string_view reply) {
  const size_t s = Common::Cp932Find(reply, "Subject:");
  if (s == std::string_view::npos) return {};
  const size_t e = Common::Cp932Find(reply, kLineEnd, s);
  if (e == std::string_view::npos || e < s + 9) return {};
  return std::string(reply.substr(s + 9, e - (s + 9)));
}

int CPopClient::Login(const std::string& host, int nPort, const std::string& user, const std::string& password) {
  // An earlier connection ends here, without QUIT.
  SetState(PopState::kDisconnected);
  m_pChannel.reset();
  const uint32_t start = Platform::GetTickCount32();
  SetState(PopState::kConnecting);
  static CAsyncSocketConnector s_socketConnector;
  IChannelConnector& connector = m_pConnector != nullptr ? *m_pConnector : s_socketConnector;
  m_pChannel = connector.Connect(host, nPort, kConnectTimeoutMs);
  if (!m_pChannel) {
    SetState(PopState::kFailed);
    Report("POP接続タイムアウト");
    return 0;
  }
  // The greeting's text is not used, and one that does not come shows as a
  // missing USER reply; but it must come while the connection wait lasts.
  CPopReplyReader greeting(PopReplyKind::kSingleLine);
  ReadReply(greeting);
  if (Platform::GetTickCount32() - start >= kConnectTimeoutMs) {
    SetState(PopState::kFailed);
    Report("POP接続タイムアウト");
    return 0;
  }
  SetState(PopState::kAuthorization);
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
  if (!Command(NumberedCommand("retr %d\r\n", nNumber), PopReplyKind::kMultiLine, reply)) return 0;
  UndoDotStuffing(reply);
  message = std::move(reply);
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
