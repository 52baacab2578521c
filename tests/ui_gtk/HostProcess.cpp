/*
 * Runs a program as a child with pipes on its stdin and stdout and a temporary file for its
 * stderr. Start() prepares environment and arguments, forks and keeps the parent's pipe ends;
 * Send() and ReadLine() then exchange single lines, with surplus output held in m_strPending.
 * Stop() closes the input, waits for the child to end and hands back the stderr text.
 */
#include "ui_gtk/HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

bool CHostProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const EnvironmentChanges& environment) {
  // A later change of the same variable wins over an earlier one.
  std::map<std::string, std::optional<std::string>> changes;
  for (const auto& change : environment) changes[change.first] = change.second;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Skips an inherited variable whether it is to be removed or replaced, so a name never appears
    // twice.
    if (changes.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }

  char stderrTemplate[] = "/tmp/tarvex-host-stderr-XXXXXX";
  const int errFd = mkstemp(stderrTemplate);
  if (errFd < 0) return false;
  m_strStderrPath = stderrTemplate;

  int in[2], out[2];
  // Without O_CLOEXEC the child would keep a write end of its own stdin and never see the end of
  // input. dup2() clears the flag on descriptors 0 to 2.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(errFd, 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only if execve() fails. Start() has still returned true, so the caller notices by
    // the missing answer.
    _exit(127);
  }
  close(errFd);
  close(in[0]);
  // While the parent held this write end, ReadLine() could not see the end of the output.
  close(out[1]);
  m_pid = pid;
  m_nInput = in[1];
  m_nOutput = out[0];
  return true;
}

void CHostProcess::Send(const std::string& command) {
  if (m_nInput < 0) return;
  const std::string line = command + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(m_nInput, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string CHostProcess::ReadLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    // One read may bring several lines, so the buffer is searched before waiting for more.
    const size_t newline = m_strPending.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_strPending.substr(0, newline);
      m_strPending.erase(0, newline + 1);
      return line;
    }
    if (m_nOutput < 0) return {};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{m_nOutput, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[1024];
    const ssize_t n = read(m_nOutput, buffer, sizeof buffer);
    // At the end of output, text without a newline stays in the buffer and is not returned.
    if (n <= 0) {
      close(m_nOutput);
      m_nOutput = -1;
      return {};
    }
    m_strPending.append(buffer, static_cast<size_t>(n));
  }
}

std::string CHostProcess::Command(const std::string& command, int timeoutMs) {
  Send(command);
  return ReadLine(timeoutMs);
}

std::string CHostProcess::Stop() {
  if (m_nInput >= 0) {
    close(m_nInput);
    m_nInput = -1;
  }
  if (m_pid > 0) {
    bool ended = false;
    // Waits up to 250 * 20 ms = 5 s before the child is killed.
    for (int i = 0; i < 250 && !ended; ++i) {
      ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }
  if (m_nOutput >= 0) {
    close(m_nOutput);
    m_nOutput = -1;
  }
  std::string errors;
  if (!m_strStderrPath.empty()) {
    std::ifstream file(m_strStderrPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    errors = text.str();
    unlink(m_strStderrPath.c_str());
    // With all members reset, a second Stop(), such as the destructor's, does nothing and returns
    // "".
    m_strStderrPath.clear();
  }
  return errors;
}
