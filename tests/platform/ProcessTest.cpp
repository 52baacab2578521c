/*
 * Runs real child processes, from shell scripts in a temporary directory or direct sh commands,
 * and checks what the runner reports: exit status, signal, start error, time-out and captured
 * stderr. Since stdout is not collected, the scripts report back on stderr. Scripts that leave a
 * background sleep behind put its pid in a file, so the test can find that process afterwards and
 * end it.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {


// <chrono> cannot be compiled with the CP932 execution character set.
double MonotonicSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class RunProcessTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = m_dir.File(name);
    // The temporary stream closes at the end of this statement. That matters when the script is
    // run, because Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
    return path;
  }
  CTempDir m_dir;
};

TEST_F(RunProcessTest, ReportsExitStatusSignalAndStderr) {
  const std::string script = Script("s", "echo out; echo err1 >&2; printf 'err2' >&2; exit \"$1\"\n");
  Platform::ProcessResult ok = Platform::RunProcess({script, "0"}, {});
  EXPECT_TRUE(ok.Succeeded());
  EXPECT_EQ(ok.strStderr, "err1\nerr2");  // stdout is not collected

  Platform::ProcessResult failed = Platform::RunProcess({script, "5"}, {});
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_TRUE(failed.bExited);
  EXPECT_EQ(failed.nExitStatus, 5);

  // $$ is the shell's own pid, so the script dies by the signal and never reaches an exit status.
  Platform::ProcessResult killed = Platform::RunProcess({Script("k", "kill -TERM $$\n")}, {});
  EXPECT_FALSE(killed.Succeeded());
  EXPECT_TRUE(killed.bSignaled);
  EXPECT_EQ(killed.nSignal, SIGTERM);

  Platform::ProcessResult missing = Platform::RunProcess({m_dir.File("none")}, {});
  EXPECT_FALSE(missing.Succeeded());
  EXPECT_NE(missing.nStartError, 0);
}

TEST_F(RunProcessTest, ExtraVariablesReplaceInheritedOnes) {
  setenv("TARVEX_TEST_KEPT", "kept", 1);
  setenv("TARVEX_TEST_REPLACED", "old", 1);
  const std::string script =
      Script("env", "printf '%s|%s|%s' \"$TARVEX_TEST_KEPT\" \"$TARVEX_TEST_REPLACED\" \"$TARVEX_TEST_NEW\" >&2\n");
  Platform::ProcessResult run =
      Platform::RunProcess({script}, {{"TARVEX_TEST_REPLACED", "new"}, {"TARVEX_TEST_NEW", "a b;$c"}});
  unsetenv("TARVEX_TEST_KEPT");
  unsetenv("TARVEX_TEST_REPLACED");
  EXPECT_EQ(run.strStderr, "kept|new|a b;$c");
}

TEST_F(RunProcessTest, ProgramIsFoundOnPath) {
  Platform::ProcessResult run = Platform::RunProcess({"sh", "-c", "echo found >&2"}, {});
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(run.strStderr, "found\n");
}

TEST_F(RunProcessTest, CallersDescriptorsAreNotInherited) {
  const int fd = ::open(m_dir.File("held").c_str(), O_CREAT | O_WRONLY, 0600);  // no O_CLOEXEC
  // Numbers 0 to 2 are the standard streams, which the child has anyway, so the probe needs a
  // higher one.
  ASSERT_GE(fd, 3);
  // read fails at end of input, so the word stdin appears only if the child got a line to read;
  // the closing exit 0 keeps that failure out of the exit status.
  const std::string script = Script("fd", "if [ -e /proc/self/fd/" + std::to_string(fd) +
                                              " ]; then echo inherited >&2; fi; read x && echo stdin >&2; exit 0\n");
  Platform::ProcessResult run = Platform::RunProcess({script}, {});
  ::close(fd);
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(run.strStderr, "");
}

TEST_F(RunProcessTest, BackgroundChildHoldingStderrDoesNotHoldTheWait) {
  const std::string pidFile = m_dir.File("pid");
  // The sleep inherits stderr, so end of file would not come for 30 seconds; the runner must not
  // wait for it once the script itself has exited.
  const std::string script = Script("bg", "sleep 30 & echo $! > " + pidFile + "\necho started >&2\nexit 0\n");
  const double start = MonotonicSeconds();
  Platform::ProcessResult run = Platform::RunProcess({script}, {});
  const double elapsed = MonotonicSeconds() - start;
  // The leading 0 turns an empty file into 0 instead of making stol throw; 1234 still reads as
  // 1234 because the base is ten.
  const pid_t background = static_cast<pid_t>(std::stol("0" + ReadFileOrEmpty(pidFile)));
  // kill with pid 0 would signal the test's own process group.
  if (background > 0) ::kill(background, SIGKILL);
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(run.strStderr, "started\n");
  EXPECT_LT(elapsed, 5.0);
}

TEST_F(RunProcessTest, KeepsTheEndOfALongStderr) {
  const std::string script = Script("long", "i=0; while [ $i -lt 3000 ]; do echo \"line $i xxxxxxxxxxxxxxxxxxxxxxxx\" >&2; i=$((i+1)); done; echo last >&2\n");
  Platform::ProcessResult run = Platform::RunProcess({script}, {});
  EXPECT_TRUE(run.Succeeded());
  EXPECT_EQ(run.strStderr.size(), Platform::kMaxCapturedStderr);
  EXPECT_EQ(run.strStderr.substr(run.strStderr.size() - 5), "last\n");
}

// True once the process is gone or only a zombie waiting to be reaped.
bool Ended(pid_t pid) {
  // Up to 60 polls 50 ms apart, about 3 seconds in all, since a killed process takes a moment to
  // disappear.
  for (int i = 0; i < 60; ++i) {
    const std::string stat = ReadFileOrEmpty("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold a closing one, so the last one
    // marks its end: in "12 (sleep) Z" the state follows it.
    const size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) return true;
    ::usleep(50000);
  }
  return false;
}

TEST_F(RunProcessTest, ChildPastItsTimeLimitIsEndedWithWhatItStarted) {
  const std::string pidFile = m_dir.File("pid");
  // The background sleep holds stderr and the foreground one ignores
  // SIGTERM: both must go.
  const std::string script =
      Script("slow", "sleep 30 & echo $! > " + pidFile + "\ntrap '' TERM\necho dialling >&2\nsleep 30\n");
  const double start = MonotonicSeconds();
  Platform::ProcessResult run = Platform::RunProcess({script}, {}, 500);
  const double elapsed = MonotonicSeconds() - start;
  const pid_t background = static_cast<pid_t>(std::stol("0" + ReadFileOrEmpty(pidFile)));
  EXPECT_TRUE(run.bTimedOut);
  EXPECT_FALSE(run.Succeeded());
  EXPECT_EQ(run.strStderr, "dialling\n");
  EXPECT_GE(elapsed, 0.5);
  EXPECT_LT(elapsed, 5.0);
  ASSERT_GT(background, 0);
  EXPECT_TRUE(Ended(background));
  if (!Ended(background)) ::kill(background, SIGKILL);

  // Within its limit a child keeps its own result.
  Platform::ProcessResult quick = Platform::RunProcess({"sh", "-c", "exit 3"}, {}, 5000);
  EXPECT_FALSE(quick.bTimedOut);
  EXPECT_TRUE(quick.bExited);
  EXPECT_EQ(quick.nExitStatus, 3);
}

TEST_F(RunProcessTest, HostIgnoringSigchldStillGetsTheRealResult) {
  for (const bool bNoZombies : {false, true}) {
    SCOPED_TRACE(bNoZombies ? "SA_NOCLDWAIT" : "SIG_IGN");
    // With either setting the kernel keeps no zombie, so an ordinary wait would fail and lose the
    // exit status.
    struct sigaction host {};
    host.sa_handler = bNoZombies ? SIG_DFL : SIG_IGN;
    host.sa_flags = bNoZombies ? SA_NOCLDWAIT : 0;
    sigemptyset(&host.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGCHLD, &host, &previous), 0);
    Platform::ProcessResult ok = Platform::RunProcess({"sh", "-c", "exit 0"}, {});
    Platform::ProcessResult failed = Platform::RunProcess({"sh", "-c", "exit 4"}, {});
    // One call puts the old handler back and hands over the one it found, so the process is
    // restored before the checks run.
    struct sigaction after {};
    ::sigaction(SIGCHLD, &previous, &after);
    EXPECT_TRUE(ok.Succeeded());
    EXPECT_TRUE(failed.bExited);
    EXPECT_EQ(failed.nExitStatus, 4);
    // The host's setting is back.
    EXPECT_EQ(after.sa_handler, host.sa_handler);
    EXPECT_EQ(after.sa_flags & SA_NOCLDWAIT, host.sa_flags & SA_NOCLDWAIT);
  }
}

}  // namespace
