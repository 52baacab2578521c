// POSIX RunProcess: posix_spawn without a shell, stderr captured, the group stopped at its time limit.
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

extern char** environ;

namespace Platform {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The caller's environment with the given variables replaced or added.
std::vector<std::string> BuildEnvironment(const EnvironmentValues& extra) {
  std::set<std::string> replaced;
  for (const auto& [name, value] : extra) replaced.insert(name);
  std::vector<std::string> env;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    const char* eq = std::strchr(*p, '=');
    const std::string name = eq ? std::string(*p, static_cast<size_t>(eq - *p)) : std::string(*p);
    if (replaced.count(name) == 0) env.emplace_back(*p);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

void WipeStrings(std::vector<std::string>& strings) {
  for (std::string& s : strings) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  }
}

void AppendCapped(std::string& captured, const char* data, size_t n) {
  captured.append(data, n);
  if (captured.size() > 2 * kMaxCapturedStderr)
    captured.erase(0, captured.size() - kMaxCapturedStderr);
}

uint64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// How long a child ended at its time limit gets to clean up after SIGTERM
// before its group gets SIGKILL.
constexpr uint64_t kTerminateGraceMs = 1000;

// A host that ignores SIGCHLD (or asks for no zombies) has its children
// reaped by the system, so their exit status is lost and a good dial would
// read as a failure. While a child runs, SIGCHLD is at its default; the
// host's setting comes back afterwards.
class CChildStatusKept {
 public:
  CChildStatusKept() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0) return;
    if (current.sa_handler != SIG_IGN && (current.sa_flags & SA_NOCLDWAIT) == 0) return;
    struct sigaction keep {};
    keep.sa_handler = SIG_DFL;
    sigemptyset(&keep.sa_mask);
    m_bChanged = ::sigaction(SIGCHLD, &keep, &m_previous) == 0;
  }
  ~CChildStatusKept() {
    if (m_bChanged) ::sigaction(SIGCHLD, &m_previous, nullptr);
  }
  CChildStatusKept(const CChildStatusKept&) = delete;
  CChildStatusKept& operator=(const CChildStatusKept&) = delete;

 private:
  struct sigaction m_previous {};
  bool m_bChanged = false;
};

}  // namespace

bool FindProgram(const std::string& program, std::string& fullPath) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) {
    if (!IsExecutableFile(program)) return false;
    fullPath = program;
    return true;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = dirs.find(':');
    // An empty directory in PATH means the current one.
    const std::string_view dir = colon == 0 || dirs.empty() ? std::string_view(".") : dirs.substr(0, colon);
    std::string candidate;
    candidate.reserve(dir.size() + 1 + program.size());
    candidate.append(dir).append("/").append(program);
    if (IsExecutableFile(candidate)) {
      fullPath = std::move(candidate);
      return true;
    }
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const EnvironmentValues& extraEnvironment, uint32_t timeoutMs, IProcessWait* pWait) {
  ProcessResult result;
  const CChildStatusKept childStatusKept;
  std::string program;
  if (arguments.empty() || !FindProgram(arguments[0], program)) {
    result.nStartError = ENOENT;
    return result;
  }

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.nStartError = errno;
    return result;
  }
  int readFd = pipeFds[0];
  int writeFd = pipeFds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t allSignals;
  sigfillset(&allSignals);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &allSignals);
  // A group of its own, so that ending it at its time limit also ends
  // what it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> args(arguments);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = BuildEnvironment(extraEnvironment);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawnError =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  WipeStrings(env);  // the environment may carry credentials
  CloseQuietly(writeFd);
  if (spawnError != 0) {
    CloseQuietly(readFd);
    result.nStartError = spawnError;
    return result;
  }

  // Collect stderr until the child has ended. The pipe is polled in short
  // slices so that a background process that inherited it cannot hold the
  // wait once the child itself is gone.
  ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  bool bPipeOpen = true;
  int status = 0;
  bool bReaped = false;
  bool bKilled = false;
  const uint64_t start = MonotonicMs();
  uint64_t terminatedAt = 0;
  while (!bReaped) {
    if (pWait != nullptr) {
      // The caller's wait; once the pipe has closed, the reaping below
      // must not block it either.
      pWait->Wait(bPipeOpen ? readFd : -1, 50);
    } else if (bPipeOpen) {
      pollfd pfd{readFd, POLLIN, 0};
      ::poll(&pfd, 1, 50);
    } else if (timeoutMs != 0) {
      ::poll(nullptr, 0, 50);
    }
    const bool bStop = !result.bTimedOut && pWait != nullptr && pWait->StopRequested();
    if (timeoutMs != 0 || bStop) {
      const uint64_t now = MonotonicMs();
      if (!result.bTimedOut && (bStop || now - start >= timeoutMs)) {
        result.bTimedOut = true;
        result.bStopped = bStop;
        terminatedAt = now;
        ::kill(-pid, SIGTERM);
      } else if (result.bTimedOut && !bKilled && now - terminatedAt >= kTerminateGraceMs) {
        bKilled = true;
        ::kill(-pid, SIGKILL);
      }
    }
    while (bPipeOpen) {
      const ssize_t n = ::read(readFd, buffer, sizeof buffer);
      if (n > 0) {
        AppendCapped(result.strStderr, buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        bPipeOpen = false;
      } else if (errno != EINTR) {
        if (errno != EAGAIN) bPipeOpen = false;
        break;
      }
    }
    // Once the pipe is closed, the child is about to end: wait for it (in
    // slices, when there is a time limit to watch).
    const pid_t done = ::waitpid(pid, &status, bPipeOpen || timeoutMs != 0 || pWait != nullptr ? WNOHANG : 0);
    if (done == pid) {
      bReaped = true;
      // What it started and what ignored SIGTERM go with it.
      if (result.bTimedOut && !bKilled) ::kill(-pid, SIGKILL);
    } else if (done < 0 && errno != EINTR) {
      break;  // the child was reaped elsewhere (SIGCHLD ignored): outcome unknown
    }
  }
  // What the child wrote just before it ended.
  while (bPipeOpen) {
    const ssize_t n = ::read(readFd, buffer, sizeof buffer);
    if (n > 0)
      AppendCapped(result.strStderr, buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      bPipeOpen = false;
  }
  CloseQuietly(readFd);
  if (result.strStderr.size() > kMaxCapturedStderr)
    result.strStderr.erase(0, result.strStderr.size() - kMaxCapturedStderr);

  if (bReaped) {
    if (WIFEXITED(status)) {
      result.bExited = true;
      result.nExitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.bSignaled = true;
      result.nSignal = WTERMSIG(status);
    }
  }
  return result;
}

}  // namespace Platform
