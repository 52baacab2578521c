// A private Dovecot POP3 server for one test: started by
// scripts/dovecot-test-server in a fresh folder, listening on 127.0.0.1 on
// a free port, with plaintext logins and users from a passwd-file. Stopped
// by its PID and removed with its folder when the object goes away.
//
// A server that cannot be started throws std::runtime_error carrying the
// server's own log, so the test fails and says why.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class CDovecotServer {
 public:
  // TLS with this certificate and key: STLS on Port(), TLS from the first
  // byte on TlsPort(); with bRequired logins without TLS are refused.
  struct TlsOptions {
    std::string strCert;
    std::string strKey;
    bool bRequired = false;
  };

  CDovecotServer();
  // With 'oauth2Url', XOAUTH2 and OAUTHBEARER too, each token checked by
  // POSTing it to this introspection URL.
  explicit CDovecotServer(const TlsOptions& tls, const std::string& oauth2Url = {});
  ~CDovecotServer();
  CDovecotServer(const CDovecotServer&) = delete;
  CDovecotServer& operator=(const CDovecotServer&) = delete;

  int Port() const { return m_nPort; }
  int TlsPort() const { return m_nTlsPort; }
  pid_t Pid() const { return m_nPid; }
  // "127.0.0.1:port", the form the exported functions take.
  std::string Address() const;
  const std::string& Folder() const { return m_strFolder; }

  // Adds a login (the password must not hold ':' or a line break) and
  // makes the user's empty Maildir.
  void AddUser(const std::string& user, const std::string& password);
  std::string MaildirOf(const std::string& user) const;
  // Drops a message file, byte for byte, into the user's Maildir/new.
  // Dovecot serves LF line ends as CR LF.
  void Deliver(const std::string& user, const std::string& messageBytes);
  // Messages in the user's Maildir (new and cur).
  size_t MessageCount(const std::string& user) const;
  // The server's log so far (for failure messages).
  std::string Log() const;

 private:
  void Start(const std::vector<std::string>& environment);
  void Stop();
  void MakeOwnedDirectory(const std::string& path) const;
  void GiveToMailOwner(const std::string& path) const;

  std::string m_strFolder;
  int m_nPort = 0;
  int m_nTlsPort = 0;
  pid_t m_nPid = -1;
  uid_t m_nMailUid = 0;
  gid_t m_nMailGid = 0;
  unsigned m_nDelivered = 0;
};
