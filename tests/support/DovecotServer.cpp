/*
 * Runs a real Dovecot POP3 server for a test and feeds it by writing straight into its user file
 * and mail folders. Both constructors go through Start, which lets a script launch the server in a
 * temporary folder, reads back its ports and process id, and waits until it listens. AddUser has
 * to come before Deliver, which needs the folders it makes. Stop ends the server and deletes the
 * folder, so logs and mail can only be looked at before it.
 */
#include "support/DovecotServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>  // std::chrono; <chrono> itself does not build with a CP932 execution charset
#include <unistd.h>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A listener on 127.0.0.1:port, seen in the kernel's table rather than by
// connecting (a probe connection would keep a login process busy).
bool Listening(int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X 00000000:0000 0A", port);
  return ReadFileOrEmpty("/proc/net/tcp").find(local) != std::string::npos;
}

// True once the process is gone (or only a zombie waiting for its reaper).
bool ProcessGone(pid_t pid) {
  // Signal 0 only asks whether the process exists. Any error but ESRCH, such as a lack of
  // permission, means that it is still there.
  if (kill(pid, 0) != 0) return errno == ESRCH;
  const std::string status = ReadFileOrEmpty("/proc/" + std::to_string(pid) + "/status");
  const size_t state = status.find("State:");
  // The process ended between the two looks, so its status file is gone or empty.
  if (state == std::string::npos) return true;
  // Z has to stand on the State line itself, as in "State: Z (zombie)"; a Z found further down
  // lies past the line's end and does not count.
  return status.find('Z', state) < status.find('\n', state);
}

}  // namespace

CDovecotServer::CDovecotServer() { Start({}); }

// The environment is never empty here, which is how Start knows that a TLS port must be reported
// too.
CDovecotServer::CDovecotServer(const TlsOptions& tls, const std::string& oauth2Url) {
  std::vector<std::string> environment{"DOVECOT_TLS_CERT=" + tls.strCert, "DOVECOT_TLS_KEY=" + tls.strKey,
                                       std::string("DOVECOT_TLS_REQUIRED=") + (tls.bRequired ? "1" : "0")};
  if (!oauth2Url.empty()) environment.push_back("DOVECOT_OAUTH2_URL=" + oauth2Url);
  Start(environment);
}

void CDovecotServer::Start(const std::vector<std::string>& environment) {
  m_strFolder = MakeTempFolder("dovecot", "CDovecotServer");

  // The script prints "PORT PID" (and the TLS port in TLS mode) once the
  // server listens, and ends.
  const std::string script = std::string(TARVEX_SOURCE_DIR) + "/scripts/dovecot-test-server";
  std::string output;
  int reading = -1;
  std::vector<std::string> argv;
  // Going through env gives the settings to the script alone and leaves the test's own environment
  // unchanged.
  if (!environment.empty()) {
    argv.push_back("/usr/bin/env");
    argv.insert(argv.end(), environment.begin(), environment.end());
  }
  argv.insert(argv.end(), {script, "start", m_strFolder});
  const pid_t starter = SpawnWithOutputPipe(argv, m_strFolder + "/start.err", reading);
  if (starter > 0) {
    // The condition is never true, so it never cuts the reading short before the script's output
    // ends.
    ReadOutputUntil(reading, output, -1, [](const std::string&) { return false; });
    close(reading);
    // Reaps the script so that it does not stay a zombie; a signal that interrupts the wait only
    // repeats it.
    while (waitpid(starter, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  int port = 0;
  long pid = 0;
  int tlsPort = 0;
  // Two numbers are enough without TLS; with it the third must be there, and tlsPort stays 0 when
  // it is not. If the script could not be started, the output is empty and the same check catches
  // it.
  const int fields = std::sscanf(output.c_str(), "%d %ld %d", &port, &pid, &tlsPort);
  if (fields < 2 || port <= 0 || pid <= 0 || (!environment.empty() && tlsPort <= 0)) {
    // The logs lie in the folder, so they are read before it is removed.
    const std::string why = "CDovecotServer: the test POP3 server did not start (" + script + "):\n" +
                            ReadFileOrEmpty(m_strFolder + "/start.err") + ReadFileOrEmpty(m_strFolder + "/dovecot.log");
    // A constructor that throws gets no destructor call, so Start has to clean up by itself on
    // each failure.
    std::error_code ec;
    fs::remove_all(m_strFolder, ec);
    throw std::runtime_error(why);
  }
  m_nPort = port;
  m_nPid = static_cast<pid_t>(pid);
  m_nTlsPort = tlsPort;

  // The script has seen it listen; make sure from here too.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Listening(m_nPort)) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The text is gathered before Stop, which deletes the logs.
      const std::string why = "CDovecotServer: no listener on port " + std::to_string(m_nPort) + ":\n" + Log();
      Stop();
      throw std::runtime_error(why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  struct stat st {};
  // Mail put in by the test must belong to whoever owns the server's mail folder, so that owner is
  // kept for later.
  if (stat((m_strFolder + "/mail").c_str(), &st) == 0) {
    m_nMailUid = st.st_uid;
    m_nMailGid = st.st_gid;
  } else {
    m_nMailUid = getuid();
    m_nMailGid = getgid();
  }
}

CDovecotServer::~CDovecotServer() { Stop(); }

// May be called twice: the process id and the folder name are reset once dealt with, so a second
// call does nothing.
void CDovecotServer::Stop() {
  if (m_nPid > 0) {
    // The master's own processes, to see them finish.
    std::vector<pid_t> children;
    // Read before the signal, since a master that has ended no longer lists its children. If the
    // list is empty, allGone is true at once and only the short grace below is waited.
    std::istringstream list(ReadFileOrEmpty("/proc/" + std::to_string(m_nPid) + "/task/" + std::to_string(m_nPid) + "/children"));
    for (long child; list >> child;) children.push_back(static_cast<pid_t>(child));
    kill(m_nPid, SIGTERM);
    // The services stop within a fraction of a second; the master itself
    // lingers for a second or more after them, so once they are gone it is
    // ended for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto allGone = [&] {
      for (pid_t child : children) {
        if (!ProcessGone(child)) return false;
      }
      return true;
    };
    while (!allGone() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!ProcessGone(m_nPid) && std::chrono::steady_clock::now() < grace) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ProcessGone(m_nPid)) kill(m_nPid, SIGKILL);
    m_nPid = -1;
  }
  if (!m_strFolder.empty()) {
    // With an error code a failed removal is ignored and not thrown, which matters because the
    // destructor comes through here.
    std::error_code ec;
    fs::remove_all(m_strFolder, ec);
    m_strFolder.clear();
  }
}

std::string CDovecotServer::Address() const { return "127.0.0.1:" + std::to_string(m_nPort); }

std::string CDovecotServer::MaildirOf(const std::string& user) const {
  return m_strFolder + "/mail/" + user + "/Maildir";
}

void CDovecotServer::GiveToMailOwner(const std::string& path) const {
  // Only root may give files away. Any other user leaves them as its own.
  if (getuid() == 0) {
    if (chown(path.c_str(), m_nMailUid, m_nMailGid) != 0) {
      throw std::runtime_error("CDovecotServer: chown failed for " + path);
    }
  }
}

void CDovecotServer::MakeOwnedDirectory(const std::string& path) const {
  // A directory that already exists is accepted and still gets its owner set.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("CDovecotServer: cannot make " + path);
  }
  GiveToMailOwner(path);
}

void CDovecotServer::AddUser(const std::string& user, const std::string& password) {
  // A colon separates the fields of the users file and a line break its entries, so neither may
  // occur in a value. The slash is barred from the name because it becomes a folder.
  if (user.empty() || user.find_first_of(":/\r\n") != std::string::npos ||
      password.find_first_of(":\r\n") != std::string::npos) {
    throw std::invalid_argument("CDovecotServer::AddUser: unusable user or password");
  }
  {
    std::ofstream users(m_strFolder + "/users", std::ios::binary | std::ios::app);
    users << user << ":{PLAIN}" << password << "\n";
    if (!users) throw std::runtime_error("CDovecotServer: cannot write the users file");
  }
  // From the outside in, as mkdir makes one level at a time, and each level gets its owner
  // separately.
  MakeOwnedDirectory(m_strFolder + "/mail/" + user);
  const std::string maildir = MaildirOf(user);
  MakeOwnedDirectory(maildir);
  for (const char* sub : {"/new", "/cur", "/tmp"}) MakeOwnedDirectory(maildir + sub);
}

void CDovecotServer::Deliver(const std::string& user, const std::string& messageBytes) {
  const std::string maildir = MaildirOf(user);
  if (!fs::is_directory(maildir + "/new")) {
    throw std::runtime_error("CDovecotServer::Deliver: no user " + user);
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long usec = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // The counter keeps names apart when two deliveries fall in the same microsecond. For
  // 1700000000123456 microseconds the name starts with "1700000000.M123456P".
  const std::string name = std::to_string(usec / 1000000) + ".M" + std::to_string(usec % 1000000) + "P" +
                           std::to_string(getpid()) + "Q" + std::to_string(++m_nDelivered) + ".tarvex";
  // Written under tmp and renamed into new when complete, so the server never sees half a message.
  // Mode and owner are set before the move for the same reason.
  const std::string staged = maildir + "/tmp/" + name;
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out.write(messageBytes.data(), static_cast<std::streamsize>(messageBytes.size()));
    if (!out) throw std::runtime_error("CDovecotServer::Deliver: cannot write " + staged);
  }
  chmod(staged.c_str(), 0644);
  GiveToMailOwner(staged);
  if (rename(staged.c_str(), (maildir + "/new/" + name).c_str()) != 0) {
    throw std::runtime_error("CDovecotServer::Deliver: cannot move " + staged);
  }
}

size_t CDovecotServer::MessageCount(const std::string& user) const {
  size_t count = 0;
  // A Maildir server moves messages from new to cur, so both are counted; tmp holds only
  // unfinished deliveries.
  for (const char* sub : {"/new", "/cur"}) {
    std::error_code ec;
    // With the error code, a folder that cannot be opened, as for an unknown user, counts as
    // empty.
    for (const auto& entry : fs::directory_iterator(MaildirOf(user) + sub, ec)) {
      if (entry.is_regular_file()) ++count;
    }
  }
  return count;
}

std::string CDovecotServer::Log() const {
  return ReadFileOrEmpty(m_strFolder + "/dovecot.out") + ReadFileOrEmpty(m_strFolder + "/dovecot.log");
}
