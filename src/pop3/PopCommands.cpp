// The POP3 dialogue of CPopClient: USER/PASS, STAT, TOP, RETR, UIDL, DELE, QUIT.
#include <cstdint>
#include <cstdio>

#include "common/AsciiText.h"
#include "common/Secret.h"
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

bool IsSafeCommandArgument(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

PopLoginOutcome CPopClient::Open(const std::string& host, int nPort) {
  // An earlier connection ends here, without QUIT.
  SetState(PopState::kDisconnected);
  m_dialogue.Close();
  m_waitCancel.Reset();
  const uint32_t start = Platform::GetTickCount32();
  SetState(PopState::kConnecting);
  PopLoginOutcome outcome = OpenChannel(host, nPort);
  if (!outcome) return outcome;
  // The greeting's text is not used, but it must come while the connection
  // wait lasts.
  CPopReplyReader greeting(PopReplyKind::kSingleLine);
  ReadReply(greeting);
  if (m_waitCancel.Requested()) {
    // Called off while waiting: not a fault of the server's.
    SetState(PopState::kFailed);
    return {PopOutcome::kCancelled};
  }
  // A server that says nothing at all is not asked anything.
  if (m_eLastRead == ReplyRead::kTimedOut) {
    SetState(PopState::kFailed);
    return {PopOutcome::kNoAnswer};
  }
  if (Platform::GetTickCount32() - start >= kConnectTimeoutMs) {
    SetState(PopState::kFailed);
    return {PopOutcome::kConnectTimedOut};
  }
  SetState(PopState::kAuthorization);
  // A greeting past its cap leaves the stream out of step: USER then fails
  // at once, as after a greeting that never came.
  if (greeting.Status() == PopReplyStatus::kTooLong) SetState(PopState::kFailed);
  if (m_eSecurity == Common::ServerSecurity::kStartTls) return SwitchToTls(host, start);
  return {};
}

PopLoginOutcome CPopClient::Login(const std::string& host, int nPort, const std::string& user,
                                  std::string_view password) {
  PopLoginOutcome outcome = Open(host, nPort);
  if (!outcome) return outcome;
  const std::string_view token = m_pTokens != nullptr ? m_pTokens->Token() : std::string_view();
  if (token.empty()) return LogInWithPassword(user, password);
  outcome = LogInWithToken(user, token);
  if (outcome.eOutcome != PopOutcome::kOAuth2Refused || !m_pTokens->Refresh()) return outcome;
  // Once more with the new token; a server that closed the connection
  // after its refusal (seen at once, or only when CAPA goes unanswered) is
  // reached anew.
  if (IsConnected()) {
    outcome = LogInWithToken(user, m_pTokens->Token());
    if (outcome.eOutcome != PopOutcome::kUserRefused || m_eState != PopState::kFailed) return outcome;
  }
  outcome = Open(host, nPort);
  if (!outcome) return outcome;
  return LogInWithToken(user, m_pTokens->Token());
}

PopLoginOutcome CPopClient::LogInWithUserAndPass(const std::string& user, std::string_view password) {
  PopLoginOutcome outcome;
  // A line break in a name or password would end the command early and
  // smuggle in a command of its own: such text is never sent.
  if (!IsSafeCommandArgument(user)) return {PopOutcome::kUserRefused};
  if (!Credential("user " + user + kLineEnd, outcome.strReply)) {
    outcome.eOutcome = PopOutcome::kUserRefused;
    return outcome;
  }
  if (!IsSafeCommandArgument(password)) return {PopOutcome::kPasswordRefused};
  // The line is the one copy of the password we make, wiped when it goes.
  Common::CSecret pass;
  pass.Reserve(5 + password.size() + 2);
  pass.Append("pass ");
  pass.Append(password);
  pass.Append(kLineEnd);
  if (!Credential(pass.View(), outcome.strReply)) {
    outcome.eOutcome = PopOutcome::kPasswordRefused;
    return outcome;
  }
  SetState(PopState::kTransaction);
  return {PopOutcome::kLoggedIn};
}

bool CPopClient::Credential(std::string_view line, std::string& refusal) {
  refusal.clear();
  CPopReplyReader reader(PopReplyKind::kSingleLine);
  if (!Ask(line, reader, nullptr, nullptr)) return false;
  if (reader.Status() == PopReplyStatus::kComplete) return true;
  if (reader.Status() == PopReplyStatus::kNegative) refusal = reader.TakeText();
  return false;
}

int CPopClient::Stat(std::string& text) {
  text.clear();
  if (m_eState != PopState::kTransaction) return 0;
  std::string reply;
  if (!Command("stat\r\n", PopReplyKind::kSingleLine, reply)) return 0;
  if (reply.size() > 4) text = reply.substr(4);
  return 1;
}

int CPopClient::GetHeader(int32_t nNumber, std::string& header) {
  header.clear();
  if (m_eState != PopState::kTransaction) return 0;
  CPopReplyReader reader(PopReplyKind::kMultiLine);
  if (!Ask(NumberedCommand("top %d 1\r\n", nNumber), reader, nullptr, nullptr) ||
      reader.Status() != PopReplyStatus::kComplete) {
    return 0;
  }
  const std::string& reply = reader.Text();
  const size_t from = reader.StatusLineBytes();
  // The terminating line ".\r\n" follows the last line's CR LF; a reply
  // of only its status line and "." has no header at all.
  if (reply.size() > from + 3) header.assign(reply, from, reply.size() - from - 3);
  return 1;
}

int CPopClient::Retrieve(int32_t nNumber, IPopMessageSink& sink) {
  CPopReplyReader reader(PopReplyKind::kMessage);
  if (m_eState != PopState::kTransaction) {
    sink.End(false, reader.Buffer());
    return 0;
  }
  // The same command and reads with or without anyone watching: the size
  // comes from the status line, never from a LIST of our own.
  if (m_pProgress != nullptr) m_pProgress->Begin(-1);
  if (!Ask(NumberedCommand("retr %d\r\n", nNumber), reader, m_pProgress, &sink) ||
      reader.Status() != PopReplyStatus::kComplete) {
    // What arrived before the failure is no longer known here; the listener
    // has been told the last count.
    if (m_pProgress != nullptr) m_pProgress->Finish(false, -1);
    sink.End(false, reader.Buffer());
    return 0;
  }
  if (m_pProgress != nullptr) {
    // The message without the status line and the terminating line.
    const size_t framing = reader.StatusLineBytes() + 3;
    const size_t size = reader.Text().size();
    m_pProgress->Finish(true, size > framing ? static_cast<int64_t>(size - framing) : 0);
  }
  sink.End(true, reader.Buffer());
  return 1;
}

int CPopClient::Retrieve(int32_t nNumber, std::string& message) {
  CPopBufferedMessage buffered;
  const int result = Retrieve(nNumber, buffered);
  message = std::move(buffered.m_strReply);
  return result;
}

int CPopClient::GetUniqueId(int32_t nNumber, std::string& uid) {
  uid.clear();
  if (m_eState != PopState::kTransaction) return 0;
  std::string reply;
  if (!Command(NumberedCommand("uidl %d\r\n", nNumber), PopReplyKind::kSingleLine, reply)) return 0;
  // "+OK", the number asked for, then the id: 1 to 70 printable
  // characters (0x21..0x7E), then nothing but blanks. An id for another
  // message, or one with other bytes, is no id of this message: a host that
  // keys on ids would skip or delete the wrong mail.
  size_t at = 3;
  while (at < reply.size() && reply[at] == ' ') ++at;
  const size_t digits = at;
  int64_t number = 0;
  while (at < reply.size() && reply[at] >= '0' && reply[at] <= '9' && number <= INT32_MAX) {
    number = number * 10 + (reply[at] - '0');
    ++at;
  }
  if (at == digits || number != nNumber || at >= reply.size() || reply[at] != ' ') return kUidlInvalid;
  while (at < reply.size() && reply[at] == ' ') ++at;
  size_t end = at;
  while (end < reply.size() && reply[end] > 0x20 && reply[end] < 0x7F) ++end;
  size_t rest = end;
  while (rest < reply.size() && reply[rest] == ' ') ++rest;
  const std::string_view lineEnd = std::string_view(reply).substr(rest);
  if (end == at || end - at > kMaxUidlBytes || (lineEnd != kLineEnd && lineEnd != "\n" && !lineEnd.empty())) {
    return kUidlInvalid;
  }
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
