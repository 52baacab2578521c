/*
 * Starts a private Xvfb as a child process, learns its display number through a pipe, and ends it
 * again. Start returns only after the server has reported its number, so clients can connect from
 * then on. The child's pid is the shared state: Start sets it and Stop clears it.
 */
#include "ui_gtk/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  // An empty entry means the current directory: "/a:" tries /a, then, with start equal to the
  // size, ".".
  while (start <= dirs.size()) {
    const size_t colon = dirs.find(':', start);
    const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

bool CXvfbServer::Start(std::string& error) {
  const std::string program = FindProgram("Xvfb");
  if (program.empty()) {
    error = "Xvfb is not installed";
    return false;
  }
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    error = "pipe failed";
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    error = "fork failed";
    return false;
  }
  if (pid == 0) {
    // Xvfb writes the display number it chose to this descriptor, and goes
    // when the test process goes, however that ends.
    fcntl(pipe[1], F_SETFD, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(pipe[1]);
    execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
          "-br", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a server that exits early ends the read at once instead of
  // using up the 20 seconds.
  close(pipe[1]);
  m_pid = pid;

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The newline marks a complete number; without it a "1" could be the start of "10".
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{pipe[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    if (read(pipe[0], &c, 1) != 1) break;
    number.push_back(c);
  }
  close(pipe[0]);
  if (number.empty() || number.back() != '\n') {
    error = "Xvfb did not report a display";
    // The pid is already stored, so a child that failed is reaped here too.
    Stop();
    return false;
  }
  number.pop_back();
  m_strDisplay = ":" + number;
  return true;
}

void CXvfbServer::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // Allows about 2 seconds (100 times 20 ms) for a normal exit before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}
