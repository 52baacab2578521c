// Whether a server certificate's names cover the host a TLS session was
// made for: the checks Schannel leaves to the caller when it validates
// nothing itself. Names are the certificate's own ASCII text; addresses are
// the raw bytes of its IP entries (4 or 16).
#pragma once

#include <string>
#include <vector>

namespace Platform {

struct CCertificateNames {
  std::vector<std::string> vecDnsNames;    // subjectAltName dNSName entries
  std::vector<std::string> vecAddresses;   // subjectAltName iPAddress entries, as bytes
  std::vector<std::string> vecCommonNames; // the subject's CN, read only without dNSName entries
};

// The address bytes of an IPv4 or IPv6 literal (no brackets); false for a
// host name.
bool ParseIpLiteral(const std::string& host, std::string& bytes);

// An IP literal must be one of the addresses; a name must match a dNSName
// entry, or the common name when there is none. Names match ignoring ASCII
// case; a "*" matches one whole leftmost label and no partial label, and
// only below two further labels ("*.example.jp", never "*.jp").
bool CertificateNamesHost(const CCertificateNames& names, const std::string& host);

}  // namespace Platform
