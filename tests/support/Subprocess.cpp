/*
 * Starts a child with posix_spawn, its stdout and stderr on two pipes, and reads both until they
 * close. Only then does it wait for the child, so the exit code is taken after the output is
 * complete. A failed spawn is reported through strStderr, with nExitCode left at -1.
 */
#include "support/Subprocess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::vector<std::string>& extraEnvironment) {
  SubprocessResult result;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return result;

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& extra : extraEnvironment) {
      // Whole names are compared, so an extra PATH=/x drops the inherited PATH but keeps PATHEXT.
      if (extra.substr(0, extra.find('=')) == name) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& extra : extraEnvironment) env.push_back(extra);

  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 stay open across exec, while the O_CLOEXEC originals close there.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, read could never report the end of the output.
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    result.strStderr = std::string("spawn failed: ") + std::strerror(rc);
    return result;
  }

  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    // Both pipes are watched at once, so a child that fills one cannot stall while the other is
    // read.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n > 0) {
        (p.fd == out[0] ? result.strStdout : result.strStderr).append(buffer, static_cast<size_t>(n));
      } else {
        close(p.fd);
        // poll skips an entry with a negative descriptor.
        p.fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
