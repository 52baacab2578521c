/*
 * Builds the files by running openssl step by step: two self-signed authorities, one server key
 * with its request, then three certificates signed from that request. The first successful Get()
 * does all of this, and later calls return the same object. The folder is removed when the
 * program's static objects are destroyed. If a command fails, the exception leaves Get() and the
 * next call starts over.
 */
#include "support/TestCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

// Turns any exit code but 0, including the -1 of a failed spawn, into an exception that carries
// the command and its stderr.
void Run(const std::vector<std::string>& argv) {
  const SubprocessResult result = RunSubprocess(argv);
  if (result.nExitCode != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    throw std::runtime_error("CTestCertificates: " + line + "failed:\n" + result.strStderr);
  }
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

CTestCertificates Make() {
  CTestCertificates c;
  c.strFolder = MakeTempFolder("tls-certs", "CTestCertificates");
  const std::string& d = c.strFolder;
  c.strCaFile = d + "/ca.pem";
  c.strOtherCaFile = d + "/other-ca.pem";
  c.strKey = d + "/server.key";
  c.strCert = d + "/server.pem";
  c.strWrongHostCert = d + "/wrong-host.pem";
  c.strExpiredCert = d + "/expired.pem";
  for (const char* name : {"ca", "other-ca"}) {
    Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/" + name + ".key", "-out",
         d + "/" + name + ".pem", "-days", "2", "-subj", std::string("/CN=tarvex test ") + name});
  }
  // Only a request is made here; the three certificates come from it and so share strKey.
  Run({"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", c.strKey, "-out", d + "/server.csr", "-subj",
       "/CN=localhost"});
  WriteText(d + "/good.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n");
  WriteText(d + "/wrong.ext", "subjectAltName=DNS:other.example\n");
  // The host names come from the ext file, so one request serves for different hosts.
  auto sign = [&](const std::string& out, const std::string& ext, const char* days) {
    Run({"/usr/bin/openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", c.strCaFile, "-CAkey", d + "/ca.key",
         "-CAcreateserial", "-days", days, "-extfile", ext, "-out", out});
  };
  sign(c.strCert, d + "/good.ext", "2");
  sign(c.strWrongHostCert, d + "/wrong.ext", "2");
  // A validity that ended a day ago.
  sign(c.strExpiredCert, d + "/good.ext", "-1");
  // Servers running as another user read the key and certificates.
  std::filesystem::permissions(d, std::filesystem::perms::all & ~std::filesystem::perms::others_write &
                                      ~std::filesystem::perms::group_write);
  // mkdtemp makes a folder for its owner alone, so it is opened to 0755 above and these files are
  // set to 0644. The authorities' keys are not in the list.
  for (const std::string& f : {c.strKey, c.strCert, c.strWrongHostCert, c.strExpiredCert, c.strCaFile}) {
    std::filesystem::permissions(f, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                        std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  }
  return c;
}

struct CCleanup {
  explicit CCleanup(std::string folder) : m_strFolder(std::move(folder)) {}
  ~CCleanup() {
    std::error_code ec;
    std::filesystem::remove_all(m_strFolder, ec);
  }
  std::string m_strFolder;
};

}  // namespace

const CTestCertificates& CTestCertificates::Get() {
  static const CTestCertificates s_certificates = Make();
  // Built after s_certificates and so destroyed before it; it works from its own copy of the path.
  static const CCleanup s_cleanup(s_certificates.strFolder);
  return s_certificates;
}
