// SendSMTPMailFile of a 20 MB file to a private aiosmtpd, against curl's SMTP
// client uploading the very message text we compose for that file, in the
// same run (connect, EHLO, MAIL, RCPT, DATA, the text, QUIT each).
//
//   bench_smtp_send [rounds] [megabytes]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>  // std::chrono (<chrono> itself does not build with a CP932 execution charset)
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "smtp/SmtpMessage.h"
#include "tarvex.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Script() {
  std::string here = __FILE__;
  here.resize(here.rfind('/'));
  return here + "/../scripts/smtp-test-server";
}

// The system clock, but the closing pause of a job costs nothing: a sleep
// moves the ticks on at once.
class CNoPauseClock final : public Platform::IClock {
 public:
  explicit CNoPauseClock(Platform::IClock& real) : m_real(real) {}
  uint32_t TickCount() override { return m_real.TickCount() + static_cast<uint32_t>(m_nSkipped); }
  void Sleep(uint32_t milliseconds) override { m_nSkipped += milliseconds; }
  int64_t UnixTime() override { return m_real.UnixTime() + static_cast<int64_t>(m_nSkipped / 1000); }
  Platform::LocalTime ToLocalTime(int64_t t) override { return m_real.ToLocalTime(t); }
  int32_t ZoneOffsetMinutes(int64_t t) override { return m_real.ZoneOffsetMinutes(t); }

 private:
  Platform::IClock& m_real;
  uint64_t m_nSkipped = 0;
};

// Starts the test SMTP server; its port, or 0.
int StartServer(const std::string& spool, pid_t& pid) {
  int out[2];
  if (pipe(out) != 0) return 0;
  const std::string python = "/usr/bin/python3", script = Script(), spoolArg = "--spool";
  std::vector<char*> args = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                             const_cast<char*>(spoolArg.c_str()), const_cast<char*>(spool.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) return 0;
  std::string text;
  int port = 0;
  long reported = 0;
  while (reported == 0) {
    pollfd entry{out[0], POLLIN, 0};
    if (poll(&entry, 1, 15000) <= 0) break;
    char buffer[128];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.find("PID") != std::string::npos && text.back() == '\n') {
      std::sscanf(text.c_str(), "PORT %d PID %ld", &port, &reported);
    }
  }
  close(out[0]);
  return port;
}

size_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 20;

  char folder[] = "/tmp/tarvex-smtp-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  setenv("TARVEX_HOME", dir.c_str(), 1);  // the MAILLOG of our runs goes here
  CNoPauseClock clock(Platform::Clock());
  Platform::SetClockForTesting(&clock);

  pid_t pid = -1;
  const int port = StartServer(dir + "/spool", pid);
  if (port == 0) {
    std::fprintf(stderr, "the SMTP test server did not start\n");
    return 1;
  }
  const std::string address = "127.0.0.1:" + std::to_string(port);

  // The file: pseudo-random bytes, so base64 has nothing easy to do.
  const std::string file = dir + "/big.bin";
  {
    std::string bytes(megabytes << 20, '\0');
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (char& c : bytes) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = static_cast<char>(state >> 24);
    }
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // The message as SendSMTPMailFile composes it, for curl to upload.
  const std::string composed = dir + "/message.eml";
  double composeSeconds = 0;
  size_t composedBytes = 0;
  {
    CSmtpMessage message;
    message.m_strSender = "from@example.com";
    message.m_strTo = "to@example.com";
    message.m_strSubject = "bench";
    CSmtpAttachment attachment(nullptr, nullptr, 0, nullptr, "iso-2022-jp");
    attachment.SetContent(file);
    message.AddAttachment(attachment);
    std::string text;
    const auto t0 = Clock::now();
    message.Compose(text);
    composeSeconds = Seconds(Clock::now() - t0);
    composedBytes = text.size();
    std::ofstream(composed, std::ios::binary) << text;
  }

  const std::string curl = "curl -s -o /dev/null smtp://" + address +
                           " --mail-from from@example.com --mail-rcpt to@example.com -T " + composed;
  if (std::system(curl.c_str()) != 0) std::fprintf(stderr, "curl failed\n");  // warm-up

  std::vector<double> ours, theirs;
  int failures = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    if (std::system(curl.c_str()) != 0) ++failures;
    theirs.push_back(Seconds(Clock::now() - t0));

    t0 = Clock::now();
    if (SendSMTPMailFile(0, address.c_str(), "from@example.com", "to@example.com", "", "", "", "bench",
                         file.c_str()) != 1) {
      ++failures;
    }
    ours.push_back(Seconds(Clock::now() - t0));
  }

  // What arrived: the warm-up, then curl's and ours by turns.
  const size_t curlArrived = FileSize(dir + "/spool/1.eml");
  const size_t oursArrived = FileSize(dir + "/spool/3.eml");

  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  Platform::SetClockForTesting(nullptr);
  std::system(("rm -rf " + dir).c_str());

  const double mOurs = Median(ours), mTheirs = Median(theirs);
  std::printf("file: %zu MB, composed message: %zu bytes, arrived: curl %zu, ours %zu bytes, rounds: %d, "
              "failures: %d\n",
              megabytes, composedBytes, curlArrived, oursArrived, rounds, failures);
  std::printf("compose alone: %.3f s = %.0f MB/s of the file\n", composeSeconds,
              static_cast<double>(megabytes) / composeSeconds);
  std::printf("send wall time, median: SendSMTPMailFile %.3f s, curl %.3f s, ratio %.2f (goal <= 1.5)\n", mOurs,
              mTheirs, mOurs / mTheirs);
  return failures == 0 ? 0 : 1;
}
