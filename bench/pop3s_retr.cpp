// A 20 MB message from a private Dovecot with a test certificate, fetched
// as a host fetches it: bench_transfer_host (linked to libtarvex.so) makes
// ConnectPopServer, RecvPopMail(1), DisConnectPopServer in a process of its
// own, once over pop3s:// and once over plaintext POP3, and curl retrieves
// the same message over pop3s:// and pop3://, every program started without
// a shell through bench_run_measured (wall time, peak memory, CPU), the
// order turning every round. Prints per round and as min/median/max: ours /
// curl over TLS, and what TLS costs each side (TLS time / plaintext time).
// The library's closing pause is taken off the host's time (the host adds up
// what it slept).
//
// With idle=1 it then measures the CPU a wait costs: ConnectPopServer to a
// server that accepts and never speaks, over pop3s:// (the handshake waits
// its 30 s deadline) and in plaintext (the greeting's and USER's 20 s each).
//
//   bench_pop3s_retr [rounds=9] [megabytes=20] [idle=1] [--json FILE]
//
// --json writes the figures for bench/chart.py and the README tables.
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string SourceDir() {
  std::string here = __FILE__;
  here.resize(here.rfind('/'));
  return here + "/..";
}

// Runs a program without a shell; its output goes to 'outPath' (or
// nowhere). The exit status, or -1.
int Spawn(const std::vector<std::string>& argv, const std::string& outPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder this program lies in, where its two helpers are.
std::string BinaryDir() {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  self.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/'));
}

struct Measured {
  double seconds = 0;
  double cpu = 0;
  double slept = 0;
  long peakRss = 0;
  int code = -1;
  std::string output;
};

// Runs 'argv' (bench_run_measured and its program) and reads what it
// reports: its last line, and the host's "SLEPT" figure if there is one.
bool Run(const std::vector<std::string>& argv, const std::string& outPath, Measured& m) {
  if (Spawn(argv, outPath) != 0) return false;
  m.output = ReadAll(outPath);
  const size_t at = m.output.rfind("MEASURED ");
  if (at == std::string::npos ||
      std::sscanf(m.output.c_str() + at, "MEASURED %lf %ld %d %lf", &m.seconds, &m.peakRss, &m.code, &m.cpu) != 4) {
    return false;
  }
  const size_t slept = m.output.find("SLEPT ");
  if (slept != std::string::npos) m.slept = std::atof(m.output.c_str() + slept + 6);
  return true;
}

void PrintSpread(const char* what, std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::printf("  %-30s %.2f / %.2f / %.2f\n", what, values.front(), values[values.size() / 2], values.back());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "min", "median" and "max" of 'values' as JSON members named 'prefix'_...
std::string JsonSpread(const char* prefix, const std::vector<double>& values) {
  char text[256];
  std::snprintf(text, sizeof text, "\"%s_min\": %.4f, \"%s_median\": %.4f, \"%s_max\": %.4f", prefix,
                *std::min_element(values.begin(), values.end()), prefix, Median(values), prefix,
                *std::max_element(values.begin(), values.end()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string jsonPath;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--json" && i + 1 < argc) {
      jsonPath = argv[++i];
    } else {
      positional.push_back(argv[i]);
    }
  }
  const int rounds = std::max(positional.size() > 0 ? std::atoi(positional[0].c_str()) : 9, 1);
  const size_t megabytes = positional.size() > 1 ? static_cast<size_t>(std::atoi(positional[1].c_str())) : 20;
  const bool idle = positional.size() > 2 ? std::atoi(positional[2].c_str()) != 0 : true;

  char folder[] = "/tmp/tarvex-bench-tls-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  const std::string openssl = "/usr/bin/openssl";
  bool ok = Spawn({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/ca.key", "-out",
                   dir + "/ca.pem", "-days", "2", "-subj", "/CN=bench ca"}) == 0 &&
            Spawn({openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/srv.key", "-out",
                   dir + "/srv.csr", "-subj", "/CN=localhost"}) == 0;
  std::ofstream(dir + "/ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  ok = ok && Spawn({openssl, "x509", "-req", "-in", dir + "/srv.csr", "-CA", dir + "/ca.pem", "-CAkey",
                    dir + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", dir + "/ext", "-out",
                    dir + "/srv.pem"}) == 0;
  chmod((dir + "/srv.key").c_str(), 0644);
  chmod(dir.c_str(), 0755);
  if (!ok) {
    std::fprintf(stderr, "openssl failed (see %s)\n", dir.c_str());
    return 1;
  }
  const std::string script = SourceDir() + "/scripts/dovecot-test-server";
  setenv("DOVECOT_TLS_CERT", (dir + "/srv.pem").c_str(), 1);
  setenv("DOVECOT_TLS_KEY", (dir + "/srv.key").c_str(), 1);
  Spawn({script, "start", dir + "/dovecot"}, dir + "/started");
  int port = 0, tlsPort = 0;
  long pid = 0;
  if (std::sscanf(ReadAll(dir + "/started").c_str(), "%d %ld %d", &port, &pid, &tlsPort) != 3) {
    std::fprintf(stderr, "dovecot did not start (see %s)\n", dir.c_str());
    return 1;
  }
  Spawn({script, "adduser", dir + "/dovecot", "alice", "secret"});
  setenv("TARVEX_CA_FILE", (dir + "/ca.pem").c_str(), 1);

  std::string message = "Subject: big\n\n";
  message.reserve(megabytes * 1024 * 1024 + 100);
  for (int i = 0; message.size() < megabytes * 1024 * 1024; ++i) {
    message += (i % 50 == 0 ? "." : "x");
    message += std::string(75, static_cast<char>('a' + i % 26));
    message += '\n';
  }
  const std::string file = dir + "/dovecot/mail/alice/Maildir/new/1.bench";
  std::ofstream(file, std::ios::binary) << message;
  if (getuid() == 0) Spawn({"/bin/chown", "-R", "nobody:nogroup", dir + "/dovecot/mail/alice"});

  const std::string bin = BinaryDir();
  const std::string measure = bin + "/bench_run_measured";
  const std::string host = bin + "/bench_transfer_host";
  setenv("TARVEX_WINDOW", "none", 1);
  const std::string tlsAddress = "pop3s://localhost:" + std::to_string(tlsPort);
  const std::string plainAddress = "localhost:" + std::to_string(port);
  const std::vector<std::vector<std::string>> sides = {
      {measure, host, "recv-mail", tlsAddress, "alice", "secret"},
      {measure, host, "recv-mail", plainAddress, "alice", "secret"},
      {measure, "/usr/bin/curl", "-s", "--cacert", dir + "/ca.pem", "-o", "/dev/null",
       "pop3s://alice:secret@localhost:" + std::to_string(tlsPort) + "/1"},
      {measure, "/usr/bin/curl", "-s", "-o", "/dev/null", "pop3://alice:secret@localhost:" + std::to_string(port) + "/1"},
  };
  const char* const names[] = {"ours pop3s", "ours pop3", "curl pop3s", "curl pop3"};
  std::vector<double> ratios, oursTls, curlTls, times[4];
  long peak[4] = {0, 0, 0, 0};
  for (int round = 0; round < rounds; ++round) {
    double seconds[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const int side = (k + round) % 4;
      Measured m;
      if (!Run(sides[side], dir + "/out", m) || m.code != 0 ||
          (side < 2 && m.output.find("OK 1 BYTES") == std::string::npos)) {
        std::fprintf(stderr, "round %d: %s failed: %s\n", round + 1, names[side], m.output.c_str());
        return 1;
      }
      seconds[side] = m.seconds - m.slept;
      times[side].push_back(seconds[side]);
      peak[side] = std::max(peak[side], m.peakRss);
    }
    ratios.push_back(seconds[0] / seconds[2]);
    oursTls.push_back(seconds[0] / seconds[1]);
    curlTls.push_back(seconds[2] / seconds[3]);
    std::printf("round %d: ours pop3s %.3f s, pop3 %.3f s; curl pop3s %.3f s, pop3 %.3f s; ours/curl %.2f\n",
                round + 1, seconds[0], seconds[1], seconds[2], seconds[3], ratios.back());
  }
  std::printf("RETR %zu MB (%d rounds), min/median/max:\n", megabytes, rounds);
  PrintSpread("ours/curl over pop3s", ratios);
  PrintSpread("TLS cost, ours (pop3s/pop3)", oursTls);
  PrintSpread("TLS cost, curl (pop3s/pop3)", curlTls);
  std::printf("peak RSS: ours pop3s %.0f MiB, pop3 %.0f MiB; curl pop3s %.0f MiB, pop3 %.0f MiB\n",
              peak[0] / 1048576.0, peak[1] / 1048576.0, peak[2] / 1048576.0, peak[3] / 1048576.0);
  std::string waits;
  if (idle) {
    // The kernel completes the connection on the backlog; nobody accepts.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::fprintf(stderr, "no silent listener\n");
      return 1;
    }
    const std::string silent = "localhost:" + std::to_string(ntohs(address.sin_port));
    for (const std::string& target : {"pop3s://" + silent, silent}) {
      Measured m;
      Run({measure, host, "connect-pop", target, "u", "p"}, dir + "/out", m);
      const double waited = m.seconds - m.slept;
      std::printf("silent %-28s waited %.2f s, CPU %.1f ms = %.3f %% (start-up included)\n", target.c_str(), waited,
                  m.cpu * 1000, 100 * m.cpu / waited);
      char entry[256];
      std::snprintf(entry, sizeof entry, "%s{\"case\": \"silent %s\", \"wait_s\": %.3f, \"cpu_s\": %.4f, \"cpu_share\": %.6f}",
                    waits.empty() ? "" : ", ", target.compare(0, 7, "pop3s:/") == 0 ? "pop3s" : "pop3", waited, m.cpu,
                    m.cpu / waited);
      waits += entry;
    }
    close(listener);
  }
  if (!jsonPath.empty()) {
    std::ofstream json(jsonPath);
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"transfers\": [{\"case\": \"recv-mail pop3s\", \"peer\": \"curl pop3s:// from Dovecot\", "
                  "\"size\": \"%zu MB\", \"size_bytes\": %zu, \"runs\": %d, \"tarvex_median_s\": %.4f, "
                  "\"curl_median_s\": %.4f, \"tarvex_pop3_median_s\": %.4f, \"curl_pop3_median_s\": %.4f, ",
                  megabytes, message.size(), rounds, Median(times[0]), Median(times[2]), Median(times[1]),
                  Median(times[3]));
    json << head << JsonSpread("ratio", ratios) << ", " << JsonSpread("tls_cost_tarvex", oursTls) << ", "
         << JsonSpread("tls_cost_curl", curlTls) << ", \"tarvex_peak_rss\": " << peak[0]
         << ", \"tarvex_pop3_peak_rss\": " << peak[1] << ", \"curl_peak_rss\": " << peak[2]
         << ", \"curl_pop3_peak_rss\": " << peak[3] << "}], \"waits\": [" << waits << "]}\n";
  }
  Spawn({script, "stop", dir + "/dovecot"});
  Spawn({"/bin/rm", "-rf", dir});
  return 0;
}
