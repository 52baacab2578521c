/*
 * Runs an SMTP server script as a child process and reads back the mails it stores. The
 * constructor turns the options into command-line arguments, spawns the script and blocks until
 * its output has named a port and a PID. From then on parent and child share just the temporary
 * folder: the log and the spool files in it are read afresh on each query, with nothing cached.
 * Stop ends the child before it removes that folder.
 */
#include "support/SmtpTestServer.h"

#include <csignal>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

CSmtpTestServer::CSmtpTestServer() : CSmtpTestServer(Options()) {}

CSmtpTestServer::CSmtpTestServer(const Options& options) {
  m_strFolder = MakeTempFolder("smtp", "CSmtpTestServer");
  const std::string spool = m_strFolder + "/spool";
  const std::string log = m_strFolder + "/server.log";

  std::vector<std::string> argv = {"/usr/bin/python3", std::string(TARVEX_SOURCE_DIR) + "/scripts/smtp-test-server",
                                   "--spool", spool, "--host", options.strHost};
  m_strHost = options.strHost;
  if (!options.strMaildir.empty()) argv.insert(argv.end(), {"--maildir", options.strMaildir});
  // A password without a user is ignored; likewise bImplicitTls has no effect unless a certificate
  // is set.
  if (!options.strUser.empty()) {
    argv.insert(argv.end(), {"--user", options.strUser, "--password", options.strPassword});
  }
  if (options.bRequireAuth) argv.push_back("--require-auth");
  for (const std::string& r : options.refused) argv.insert(argv.end(), {"--refuse", r});
  if (!options.strTlsCert.empty()) {
    argv.insert(argv.end(), {"--tls-cert", options.strTlsCert, "--tls-key", options.strTlsKey});
    if (options.bImplicitTls) argv.push_back("--implicit-tls");
  }
  if (options.bLoginOnly) argv.push_back("--login-only");
  if (options.nSizeLimit != 0) {
    argv.push_back("--size-limit");
    argv.push_back(std::to_string(options.nSizeLimit));
  }
  if (options.bUsualPrompts) argv.push_back("--usual-prompts");
  if (options.bScram) argv.push_back("--scram");
  if (options.bScramBadSignature) argv.push_back("--scram-bad-signature");
  if (!options.strOAuth2Token.empty()) argv.insert(argv.end(), {"--oauth2-token", options.strOAuth2Token});

  int output = -1;
  const pid_t pid = SpawnWithOutputPipe(argv, log, output);
  if (pid < 0) {
    // A constructor that throws gets no destructor call, so the folder must be removed here.
    Stop();
    throw std::runtime_error("CSmtpTestServer: cannot start /usr/bin/python3");
  }
  // Set before the wait below, so that Stop can end the child if the report never comes.
  m_nPid = pid;

  // Wait for "PORT n" and "PID n"; only whole lines count, a number may
  // still be on its way.
  int reportedPid = 0;
  ReadOutputUntil(output, m_strOutput, 15000, [&](const std::string& text) {
    // Cuts after the last LF: "PORT 2525\nPID 4" yields just the PORT line. Without any LF, npos +
    // 1 wraps to 0 and the text is empty.
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    std::string word;
    long value = 0;
    while (lines >> word >> value) {
      if (word == "PORT") m_nPort = static_cast<int>(value);
      if (word == "PID") reportedPid = static_cast<int>(value);
    }
    return m_nPort != 0 && reportedPid != 0;
  });
  // ReadOutputUntil leaves the descriptor open.
  close(output);
  if (m_nPort == 0 || reportedPid != m_nPid) {
    // Built before Stop, which deletes the log together with the folder.
    const std::string why = "CSmtpTestServer: the server did not start:\n" + m_strOutput + ReadFileOrEmpty(log);
    Stop();
    throw std::runtime_error(why);
  }
}

CSmtpTestServer::~CSmtpTestServer() { Stop(); }

// Can be called repeatedly: the PID and the folder name are reset once dealt with.
void CSmtpTestServer::Stop() {
  if (m_nPid > 0) {
    kill(m_nPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
      // With WNOHANG, waitpid gives 0 while the child still runs; its PID means it has ended and
      // been reaped.
      gone = waitpid(m_nPid, nullptr, WNOHANG) == m_nPid;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!gone) {
      kill(m_nPid, SIGKILL);
      waitpid(m_nPid, nullptr, 0);
    }
    m_nPid = -1;
  }
  if (!m_strFolder.empty()) {
    std::error_code ec;
    // The error_code overload reports failures without throwing, which matters because the
    // destructor comes through here.
    fs::remove_all(m_strFolder, ec);
    m_strFolder.clear();
  }
}

std::string CSmtpTestServer::Address() const {
  // A colon marks an IPv6 host, whose brackets keep the port apart: "::1" and 2525 give
  // "[::1]:2525".
  const std::string host = m_strHost.find(':') != std::string::npos ? "[" + m_strHost + "]" : m_strHost;
  return host + ":" + std::to_string(m_nPort);
}

std::string CSmtpTestServer::Log() const { return ReadFileOrEmpty(m_strFolder + "/server.log"); }

size_t CSmtpTestServer::ReceivedCount() const {
  size_t count = 0;
  std::error_code ec;
  // A spool folder that cannot be opened sets ec and counts as 0 messages.
  for (const auto& entry : fs::directory_iterator(m_strFolder + "/spool", ec)) {
    if (entry.path().extension() == ".eml") ++count;
  }
  return count;
}

std::vector<SmtpReceivedMail> CSmtpTestServer::Received() const {
  std::vector<SmtpReceivedMail> mails;
  const size_t count = ReceivedCount();
  // Relies on the spool numbering its files from 1 without gaps: a count of 2 reads 1.eml and
  // 2.eml.
  for (size_t i = 1; i <= count; ++i) {
    const std::string base = m_strFolder + "/spool/" + std::to_string(i);
    SmtpReceivedMail mail;
    mail.strPath = base + ".eml";
    mail.strMessage = ReadFileOrEmpty(mail.strPath);
    std::istringstream envelope(ReadFileOrEmpty(base + ".envelope"));
    std::string line;
    while (std::getline(envelope, line)) {
      const size_t tab = line.find('\t');
      // The first tab splits key from value; lines without one are skipped. Repeated rcpt_to lines
      // add up, while for the other keys the last line wins.
      if (tab == std::string::npos) continue;
      const std::string key = line.substr(0, tab);
      const std::string value = line.substr(tab + 1);
      if (key == "mail_from") mail.strMailFrom = value;
      if (key == "rcpt_to") mail.rcptTos.push_back(value);
      if (key == "login") mail.strLogin = value;
      if (key == "mechanism") mail.strMechanism = value;
    }
    mails.push_back(mail);
  }
  return mails;
}
