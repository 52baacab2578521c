// Running a program synchronously: no shell is involved, the arguments are
// handed over as they are (Common::SplitCommandLine makes them from a stored
// command line), extra values travel only in the child's environment, and
// the child's stderr is collected.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// The full path of a program: a name containing "/" is taken as it is, any
// other is looked up in the directories of $PATH. False when there is no
// regular file with execute permission. (Not "FindExecutable": the Win32
// headers define that name as a macro.)
bool FindProgram(const std::string& program, std::string& fullPath);

struct ProcessResult {
  int nStartError = 0;  // the system's error code when the program could not be started
  bool bExited = false;
  int nExitStatus = 0;  // valid when bExited
  bool bSignaled = false;  // ended by a signal (never on systems without them)
  int nSignal = 0;  // valid when bSignaled
  bool bTimedOut = false;  // still running at its time limit: ended by the caller
  bool bStopped = false;   // ended by the caller because its wait asked to stop (bTimedOut too)
  std::string strStderr;  // the last kMaxCapturedStderr bytes the child wrote

  bool Succeeded() const { return nStartError == 0 && bExited && nExitStatus == 0; }
};

inline constexpr size_t kMaxCapturedStderr = 64 * 1024;

using EnvironmentValues = std::vector<std::pair<std::string, std::string>>;

// How RunProcess waits between its looks at the child (by default a plain
// sleep on the child's stderr): given that pipe's descriptor (-1 once it
// has closed) and the longest wait, it returns when the pipe is readable,
// the time is up, or earlier. The dialer's serves the thread's messages.
class IProcessWait {
 public:
  virtual ~IProcessWait() = default;
  virtual void Wait(int nPipe, uint32_t maxMs) = 0;
  // True when the child is to be ended now, as at its time limit.
  virtual bool StopRequested() const { return false; }
};

// Starts arguments[0] (resolved with FindProgram) with the given
// arguments and the caller's environment, in which `extraEnvironment`
// replaces variables of the same name. stdin and stdout are /dev/null, no
// other descriptor of the caller is inherited, signals start at their
// defaults. Blocks until the child has ended. A child that leaves a
// background process holding its stderr does not keep the wait going.
// With a nonzero 'timeoutMs' a child still running after that long is
// ended, together with everything it started (on POSIX: its process group,
// SIGTERM and a second later SIGKILL), and the result says bTimedOut. The
// result is the child's real one even when the host ignores SIGCHLD.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const EnvironmentValues& extraEnvironment, uint32_t timeoutMs = 0,
                         IProcessWait* pWait = nullptr);

}  // namespace Platform
