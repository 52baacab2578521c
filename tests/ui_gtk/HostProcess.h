// The window test host, run as a child process that takes commands on its
// stdin and answers each on a line of its stdout.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Environment changes for the child: a value sets the variable, nullopt
// removes it; for a variable named twice the later change counts.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

class CHostProcess {
 public:
  CHostProcess() = default;
  ~CHostProcess() { Stop(); }
  CHostProcess(const CHostProcess&) = delete;
  CHostProcess& operator=(const CHostProcess&) = delete;

  bool Start(const std::string& program, const EnvironmentChanges& environment) {
    return Start(program, {}, environment);
  }
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const EnvironmentChanges& environment);
  // Sends one command and returns the next line the host answers ("" when
  // none came within the time).
  std::string Command(const std::string& command, int timeoutMs = 10000);
  void Send(const std::string& command);
  std::string ReadLine(int timeoutMs);
  // Ends the host (end of input, then a signal if it lingers) and returns
  // everything it wrote to stderr.
  std::string Stop();
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_nInput = -1;
  int m_nOutput = -1;
  std::string m_strPending;
  std::string m_strStderrPath;
};
