/*
 * Launches a child program and collects its output through a pipe. SpawnWithOutputPipe passes the
 * reading end to the caller, who hands it to ReadOutputUntil and must close it.
 */
#include "support/ServerProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Monotonic time, so setting the system clock does not move a deadline.
long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

pid_t SpawnWithOutputPipe(const std::vector<std::string>& argv, const std::string& errorPath, int& outputFd) {
  outputFd = -1;
  if (argv.empty()) return -1;
  int out[2];
  // Both ends close on exec; the copy that dup2 makes as descriptor 1 lacks that flag and stays
  // open in the child.
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a writing end, the reader would never see end of file.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  outputFd = out[0];
  return pid;
}

void ReadOutputUntil(int fd, std::string& output, int timeoutMs,
                     const std::function<bool(const std::string&)>& enough) {
  const long long deadline = MonotonicMs() + timeoutMs;
  // Tested before reading, so output that already suffices returns at once.
  while (!enough(output)) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const long long left = deadline - MonotonicMs();
      if (left <= 0) return;
      wait = static_cast<int>(left);
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, wait);
    // The retry works out the remaining time anew, so signals do not lengthen the timeout.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    output.append(buffer, static_cast<size_t>(n));
  }
}
