// Loading and unloading the real shared object from a host program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(LifecycleTest, GlobalsComeInOrderAndGoInReverse) {
  CTempDir dir;
  const std::string trace = dir.File("trace.txt");
  const SubprocessResult run = RunSubprocess({TARVEX_TEST_HOST, TARVEX_SHARED_LIBRARY, "load"},
                                             {"TARVEX_LIFECYCLE_TRACE=" + trace, "TARVEX_WINDOW=none",
                                              "TARVEX_HOME=" + dir.Path()});
  ASSERT_EQ(run.nExitCode, 0) << run.strStderr;
  EXPECT_EQ(Lines(ReadFileOrEmpty(trace)),
            (std::vector<std::string>{"construct CMailLibApp", "construct CDlgMsg", "construct CPopClient",
                                      "construct CSmtpSession", "destroy CSmtpSession", "destroy CPopClient",
                                      "destroy CDlgMsg", "destroy CMailLibApp"}));
}

TEST(LifecycleTest, WithoutSocketsTheMessageShowsOnceAndEveryExportFails) {
  CTempDir dir;
  const SubprocessResult run =
      RunSubprocess({TARVEX_TEST_HOST, TARVEX_SHARED_LIBRARY, "failed-startup"},
                    {std::string("LD_PRELOAD=") + TARVEX_NO_SOCKET_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                     "TARVEX_WINDOW=none", "TARVEX_HOME=" + dir.Path()});
  ASSERT_EQ(run.nExitCode, 0) << run.strStderr;
  EXPECT_EQ(run.strStderr, "socket init error\n");
  // Each export gives its failure result (text results as empty host
  // strings) and no status line reaches the listener.
  EXPECT_EQ(run.strStdout,
            "connect=0\ncount=0\nsubject=ok len=0\nmail=ok len=0\nmailfile=ok len=0\ndelete=0\n"
            "disconnect=0\nsmtp-connect=0\nsend=0\nsmtp-disconnect=0\nsend-file=0\n");
  // Nothing ran: no status line was even prepared (that would make MAILLOG),
  // no mail folder was made.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
