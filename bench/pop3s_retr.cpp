// RETR of a 20 MB message over pop3s from a private Dovecot with a test
// certificate: CPopClient (TLS over the asynchronous socket) against curl's
// pop3s client, each doing login, RETR and QUIT, interleaved round by round.
// curl is started without a shell. Prints the ratio ours/curl per round and
// its minimum, median and maximum (below 1: we are faster).
//
//   bench_pop3s_retr [rounds=9] [megabytes=20]
#include <fcntl.h>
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

#include "common/ServerAddress.h"
#include "pop3/PopClient.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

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

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = std::max(argc > 1 ? std::atoi(argv[1]) : 9, 1);
  const size_t megabytes = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 20;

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

  const std::vector<std::string> curl = {"/usr/bin/curl", "-s", "--cacert", dir + "/ca.pem", "-o", "/dev/null",
                                         "pop3s://alice:secret@localhost:" + std::to_string(tlsPort) + "/1"};
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const auto a = Clock::now();
    CPopClient client;
    client.SetSecurity(Common::ServerSecurity::kImplicitTls);
    std::string got;
    const bool bOurs = client.Login("localhost", tlsPort, "alice", "secret") == 1 && client.Retrieve(1, got) == 1;
    client.Quit();
    const double ours = Seconds(Clock::now() - a);
    const auto b = Clock::now();
    const int curlStatus = Spawn(curl);
    const double theirs = Seconds(Clock::now() - b);
    if (!bOurs || got.size() < message.size() || curlStatus != 0) {
      std::fprintf(stderr, "round %d failed (ours %d, %zu bytes; curl %d)\n", round, bOurs, got.size(), curlStatus);
      return 1;
    }
    ratios.push_back(ours / theirs);
    std::printf("round %d: ours %.3f s, curl %.3f s, ratio %.2f\n", round + 1, ours, theirs, ours / theirs);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("RETR %zu MB over pop3s, ours/curl: min %.2f median %.2f max %.2f (%d rounds)\n", megabytes,
              ratios.front(), ratios[ratios.size() / 2], ratios.back(), rounds);
  Spawn({script, "stop", dir + "/dovecot"});
  Spawn({"/bin/rm", "-rf", dir});
  return 0;
}
