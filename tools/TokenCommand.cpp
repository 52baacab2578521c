// Running the token command and reading its output.
#include "TokenCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Password.h"
#include "common/CommandLine.h"

extern char** environ;

namespace {

// Far beyond any access token (a few KiB), and within what the library takes.
constexpr size_t kMaxTokenBytes = 16000;

}  // namespace

bool ObtainTokenFromCommand(const std::string& command, std::string& token, std::string& error) {
  token.clear();
  std::vector<std::string> arguments;
  if (!Common::SplitCommandLine(command, arguments) || arguments.empty()) {
    error = "--oauth2-token-command: not a command line";
    return false;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    error = "--oauth2-token-command: no pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    error = "--oauth2-token-command: cannot start " + arguments[0];
    return false;
  }
  // Room for the whole token at once: growing would leave copies of it in
  // freed memory.
  std::string output;
  output.reserve(kMaxTokenBytes + 4096);
  bool bTooLong = false;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (output.size() + static_cast<size_t>(got) > kMaxTokenBytes) {
      bTooLong = true;
      continue;  // read on, so that the command is not stopped by a full pipe
    }
    output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeFds[0]);
  std::string zero(sizeof buffer, '\0');
  std::copy(zero.begin(), zero.end(), buffer);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    WipeSecret(output);
    error = "--oauth2-token-command: " + arguments[0] + " failed";
    return false;
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (bTooLong || output.empty() || output.find_first_of("\r\n") != std::string::npos) {
    WipeSecret(output);
    error = "--oauth2-token-command: " + arguments[0] + " printed no token on one line";
    return false;
  }
  token.swap(output);
  return true;
}
