// The status lines of a long job (a listing of 10,000 messages): each line
// through ReportStatus onto a window drawn by the headless backend, so the
// time is the list's and the day's log's. Run it under `strace -c` to count
// the system calls per line.
//   bench_status_lines [lines=10000]
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/FileSystem.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"
#include "ui/WindowBackends.h"

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  const char* tmp = std::getenv("TMPDIR");
  std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvex-bench-status-XXXXXX";
  if (!mkdtemp(home.data())) {
    std::perror("bench_status_lines: mkdtemp");
    return 1;
  }
  setenv("TARVEX_HOME", home.c_str(), 1);

  CDlgMsg dlg;
  dlg.SetBackendFactoryForTesting(&CreateHeadlessBackend);
  if (!dlg.Create()) {
    std::fprintf(stderr, "bench_status_lines: no window\n");
    return 1;
  }
  const double start = Now();
  for (int i = 1; i <= lines; ++i) ReportStatus(dlg, "メール No.%d の情報を取得しています", i);
  dlg.DestroyWindow();
  const double seconds = Now() - start;

  // The log folder holds the day's file (two around midnight).
  const std::string folder = home + "/MAILLOG";
  uint64_t logBytes = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string path = folder + "/" + entry->d_name;
      Platform::FileStatus status;
      if (entry->d_name[0] == '.' || !Platform::GetFileStatus(path, status)) continue;
      logBytes += status.nSize;
      Platform::RemoveFile(path);
    }
    closedir(dir);
  }
  rmdir(folder.c_str());
  rmdir(home.c_str());
  std::printf("%d status lines: %.3f s, %.2f us a line, %llu bytes of log\n", lines, seconds, seconds * 1e6 / lines,
              static_cast<unsigned long long>(logBytes));
  return 0;
}
