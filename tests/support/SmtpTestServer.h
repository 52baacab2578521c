// A private SMTP server for one test: scripts/smtp-test-server (aiosmtpd)
// on 127.0.0.1 on a free port, started with /usr/bin/python3 and stopped by
// its PID when the object goes away. It keeps every message it accepts in a
// spool folder (and, when asked, delivers it into a Maildir such as the test
// Dovecot's), so a test can look at exactly what arrived.
//
// A server that cannot be started throws std::runtime_error with its
// output, so the test fails and says why.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct SmtpReceivedMail {
  std::string strMessage;  // dot-unstuffed, CR LF line ends
  std::string strMailFrom;
  std::vector<std::string> rcptTos;
  std::string strLogin;  // empty when the client did not log in
  std::string strMechanism;  // "PLAIN" or "LOGIN" when it did
  std::string strPath;   // the spool file holding strMessage
};

class CSmtpTestServer {
 public:
  struct Options {
    std::string strHost = "127.0.0.1";  // or "::1"
    std::string strMaildir;  // also deliver here (its new/ and tmp/ must exist)
    std::string strUser;     // the AUTH LOGIN the server accepts
    std::string strPassword;
    bool bRequireAuth = false;           // 530 to MAIL FROM until logged in
    std::vector<std::string> refused;    // recipients answered with 550
    // TLS with this certificate and key: from the first byte with
    // bImplicitTls, else a required STARTTLS. AUTH only over TLS then.
    std::string strTlsCert;
    std::string strTlsKey;
    bool bImplicitTls = false;
    bool bLoginOnly = false;  // AUTH LOGIN offered, PLAIN not
    // AUTH LOGIN prompts "Username:" and "Password:" (aiosmtpd's own are
    // "User Name" and "Password", which the client does not answer).
    bool bUsualPrompts = false;
    // SCRAM-SHA-256 for strUser and strPassword (with a server signature
    // that proves nothing when bScramBadSignature).
    bool bScram = false;
    bool bScramBadSignature = false;
    // XOAUTH2 and OAUTHBEARER for strUser with this token; another token is
    // refused with an error challenge ("invalid_token") and 535.
    std::string strOAuth2Token;
    // SIZE offered with this limit in octets (0: SIZE not offered).
    unsigned long nSizeLimit = 0;
  };

  CSmtpTestServer();
  explicit CSmtpTestServer(const Options& options);
  ~CSmtpTestServer();
  CSmtpTestServer(const CSmtpTestServer&) = delete;
  CSmtpTestServer& operator=(const CSmtpTestServer&) = delete;

  int Port() const { return m_nPort; }
  pid_t Pid() const { return m_nPid; }
  // "127.0.0.1:port" or "[::1]:port", the form the exported functions take.
  std::string Address() const;

  // The messages accepted so far, in order.
  std::vector<SmtpReceivedMail> Received() const;
  size_t ReceivedCount() const;
  // What the server wrote on stderr so far (for failure messages).
  std::string Log() const;

 private:
  void Stop();

  std::string m_strFolder;
  std::string m_strHost;
  int m_nPort = 0;
  pid_t m_nPid = -1;
  std::string m_strOutput;
};
