// Certificates for the TLS tests, made once per test program with the
// openssl command in a private folder: a test authority and, signed by it,
// a server certificate for "localhost", 127.0.0.1 and ::1; the same key in
// a certificate for another host and in an expired one; and an authority
// that signed none of them. Throws std::runtime_error when openssl fails.
#pragma once

#include <string>

struct CTestCertificates {
  std::string strFolder;
  std::string strCaFile;       // the authority that signed the three below
  std::string strOtherCaFile;  // an authority that signed nothing here
  std::string strKey;          // the key of all three
  std::string strCert;         // localhost, 127.0.0.1, ::1
  std::string strWrongHostCert;  // other.example only
  std::string strExpiredCert;    // localhost, expired yesterday

  static const CTestCertificates& Get();
};
