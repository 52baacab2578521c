// The POSIX dialer: the phone book file (platform/PhoneBook.h), and an
// entry's DialCommand and HangUpCommand run with the entry's values in
// their environment (never on a command line). The dial command runs at
// most the entry's DialTimeout.
#include <cstdio>

#include "platform/Dialer.h"
#include "platform/MessageLoop.h"
#include "platform/PhoneBook.h"
#include "platform/Process.h"
#include "platform/TextConversion.h"

namespace Platform {

namespace {

constexpr const char* kDialEnvEntry = "TARVEX_DIAL_ENTRY";
constexpr const char* kDialEnvNumber = "TARVEX_DIAL_NUMBER";
constexpr const char* kDialEnvUser = "TARVEX_DIAL_USER";
constexpr const char* kDialEnvPassword = "TARVEX_DIAL_PASSWORD";
constexpr const char* kDialEnvDomain = "TARVEX_DIAL_DOMAIN";

// The last line the command wrote on stderr that is not blank.
std::string LastLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    // 'end' lies just past the line being looked at. For "a\nb\n" the first round takes the empty
    // piece 4..4, then 'end' becomes 3 and the second round finds "b" at 2..3.
    size_t begin = text.rfind('\n', end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string line = text.substr(begin, end - begin);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    // Steps onto the newline before this line, so the next round leaves it out; a line that began
    // at 0 was the first, and the search ends.
    end = begin == 0 ? 0 : begin - 1;
  }
  return std::string();
}

// Overwrites each occurrence in place, from left to right. An empty secret has to return early: it
// would match at every position and the loop would never end.
void MaskSecret(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  // The search resumes after the four asterisks just written; otherwise a secret such as "*" would
  // be found again in its own mask, without end.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
    text.replace(at, secret.size(), "****");
}

// Used when the command left no text on stderr. A start error is looked at first, since no process
// ran then; the last branch covers a run whose end status could not be collected.
std::string DescribeFailure(const ProcessResult& run) {
  char text[128];
  if (run.nStartError != 0)
    std::snprintf(text, sizeof text, "ダイアルコマンド起動失敗(%d)", run.nStartError);
  else if (run.bSignaled)
    std::snprintf(text, sizeof text, "ダイアル失敗(シグナル %d)", run.nSignal);
  else if (run.bExited)
    std::snprintf(text, sizeof text, "ダイアル失敗(終了コード %d)", run.nExitStatus);
  else
    std::snprintf(text, sizeof text, "ダイアル失敗");
  return text;
}

// The commands' waits serve the thread's messages, as every wait of the
// library does: a dial takes seconds, the host's windows stay alive.
class CServingWait final : public IProcessWait {
 public:
  explicit CServingWait(const CWaitCancel* pCancel = nullptr) : m_pCancel(pCancel) {}
  bool StopRequested() const override { return m_pCancel != nullptr && m_pCancel->Requested(); }
  void Wait(int nPipe, uint32_t maxMs) override {
    if (nPipe >= 0) {
      WaitForSocketOrMessages(nPipe, SocketReadiness::kReadable, maxMs);
    } else {
      DispatchPendingMessages();
      WaitForMessages(maxMs);
    }
  }

 private:
  const CWaitCancel* m_pCancel;
};

class CCommandConnection final : public IDialConnection {
 public:
  CCommandConnection(std::vector<std::string> hangUpCommand, EnvironmentValues environment)
      : m_hangUpCommand(std::move(hangUpCommand)), m_environment(std::move(environment)) {}

  int HangUp() override {
    if (m_hangUpCommand.empty()) return 0;
    CServingWait wait;
    return RunProcess(m_hangUpCommand, m_environment, 0, &wait).Succeeded() ? 0 : 1;
  }
  std::string ErrorText() const override { return m_strErrorText; }

  std::vector<std::string> m_hangUpCommand;  // empty: nothing to run
  // The entry's values for the hang-up command: the dial's environment
  // without the password, which hanging up never needs.
  EnvironmentValues m_environment;
  std::string m_strErrorText;
};

class CCommandDialer final : public IDialer {
 public:
  void SetCancel(const CWaitCancel* pCancel) override { m_pCancel = pCancel; }
  std::vector<std::string> ListEntries() override { return ListPhoneBookEntries(); }
  int ReadDialParams(const std::string& entryName, RasDialParams& params) override {
    return ReadEntryDialParams(entryName, params);
  }
  int ReadEntryProperties(const std::string& entryName, RasEntryProperties& properties) override {
    return Platform::ReadEntryProperties(entryName, properties);
  }

  int Dial(const RasDialParams& params, const RasEntryProperties& properties,
           std::unique_ptr<IDialConnection>& connection) override {
    auto handle = std::make_unique<CCommandConnection>(
        properties.hangUpCommand, EnvironmentValues{
                                      {kDialEnvEntry, params.strEntryName},
                                      {kDialEnvNumber, params.strPhoneNumber},
                                      {kDialEnvUser, params.strUserName},
                                      {kDialEnvDomain, params.strDomain},
                                  });
    CCommandConnection& dialled = *handle;
    connection = std::move(handle);

    EnvironmentValues environment = dialled.m_environment;
    environment.emplace_back(kDialEnvPassword, params.strPassword);
    CServingWait wait(m_pCancel);
    const ProcessResult run = RunProcess(properties.dialCommand, environment, properties.nDialTimeoutMs, &wait);
    Common::WipeString(environment.back().second);
    if (run.Succeeded() && !run.bTimedOut) return 0;
    if (run.bStopped) {
      // Called off: the cancel has said so.
      dialled.m_strErrorText = "ダイアル失敗";
      return 1;
    }
    if (run.bTimedOut) {
      // Whatever it wrote last, the dial failed because it took too long.
      dialled.m_strErrorText = "ダイアルタイムアウト";
      return 1;
    }

    std::string text = LastLine(run.strStderr);
    if (text.empty()) {
      text = DescribeFailure(run);
    } else {
      MaskSecret(text, params.strPassword);
      text = ProgramTextToCp932(text);
      MaskSecret(text, params.strPassword);
    }
    dialled.m_strErrorText = std::move(text);
    if (run.nStartError != 0) return 2;
    return run.bExited && run.nExitStatus != 0 ? run.nExitStatus : 1;
  }

 private:
  const CWaitCancel* m_pCancel = nullptr;
};

}  // namespace

IDialer& SystemDialer() {
  static CCommandDialer s_dialer;
  return s_dialer;
}

}  // namespace Platform
