// RETR of a 20 MB message from a private Dovecot: CPopClient against curl's
// POP3 client in the same run (login, RETR, QUIT each), and the CPU time
// that a 20 s reply wait on a silent server costs.
//
//   bench_pop3_retr [rounds] [megabytes]
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>  // std::chrono (<chrono> itself does not build with a CP932 execution charset)
#include <string>
#include <vector>

#include "pop3/PopClient.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Script() {
  std::string here = __FILE__;
  here.resize(here.rfind('/'));
  return here + "/../scripts/dovecot-test-server";
}

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    pclose(pipe);
  }
  return out;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 20;

  char folder[] = "/tmp/tarvex-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  int port = 0;
  long pid = 0;
  if (std::sscanf(Run(Script() + " start " + dir).c_str(), "%d %ld", &port, &pid) != 2) {
    std::fprintf(stderr, "dovecot did not start (see %s)\n", dir.c_str());
    return 1;
  }
  Run(Script() + " adduser " + dir + " alice secret");

  // The message: header, then lines of 76 characters, some beginning with a dot.
  std::string message = "Subject: big\n\n";
  message.reserve(megabytes * 1024 * 1024 + 100);
  for (int i = 0; message.size() < megabytes * 1024 * 1024; ++i) {
    message += (i % 50 == 0 ? "." : "x");
    message += std::string(75, static_cast<char>('a' + i % 26));
    message += '\n';
  }
  const std::string file = dir + "/mail/alice/Maildir/new/1.bench";
  std::ofstream(file, std::ios::binary) << message;
  chmod(file.c_str(), 0644);
  if (getuid() == 0) Run("chown nobody:nogroup " + file);

  const std::string url = "pop3://alice:secret@127.0.0.1:" + std::to_string(port) + "/1";
  const std::string curl = "curl -s -o /dev/null " + url;
  Run(curl);  // warm-up: Dovecot indexes the mailbox, the file is in the cache

  std::vector<double> ours, theirs;
  size_t received = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    if (std::system(curl.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    theirs.push_back(Seconds(Clock::now() - t0));

    t0 = Clock::now();
    CPopClient client;
    std::string text;
    if (!client.Login("127.0.0.1", port, "alice", "secret") || !client.Retrieve(1, text)) {
      std::fprintf(stderr, "CPopClient failed\n");
    }
    client.Quit();
    ours.push_back(Seconds(Clock::now() - t0));
    received = text.size();
  }

  // A reply wait on a server that says nothing: 20 s of silence.
  double waitWall = 0, waitCpu = 0;
  {
    CPopClient client;
    if (client.Login("127.0.0.1", port, "alice", "secret")) {
      std::string reply;
      const double cpu0 = CpuSeconds();
      const auto t0 = Clock::now();
      client.WaitReply(reply);
      waitWall = Seconds(Clock::now() - t0);
      waitCpu = CpuSeconds() - cpu0;
    }
    client.Quit();
  }

  Run(Script() + " stop " + dir);
  Run("rm -rf " + dir);

  const double mOurs = Median(ours), mTheirs = Median(theirs);
  std::printf("message: %zu bytes (%zu MB), reply received: %zu bytes, rounds: %d\n", message.size(), megabytes,
              received, rounds);
  std::printf("RETR wall time, median: CPopClient %.3f s, curl %.3f s, ratio %.2f (goal <= 1.5)\n", mOurs, mTheirs,
              mOurs / mTheirs);
  std::printf("silent 20 s wait: wall %.2f s, CPU %.3f s = %.3f %% (goal < 1 %%)\n", waitWall, waitCpu,
              100.0 * waitCpu / waitWall);
  return 0;
}
