// The host name and address check of a server certificate, as OpenSSL makes
// it on POSIX (whole-label wildcards only, the common name only without
// dNSName entries, addresses against iPAddress entries alone).
#include "platform/win32/CertificateHost.h"

#include "platform/win32/WindowsApi.h"

#include <ws2tcpip.h>

#include <algorithm>

namespace Platform {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// A trailing dot names the same host.
std::string WithoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

bool NameMatches(std::string pattern, std::string host) {
  pattern = WithoutTrailingDot(std::move(pattern));
  host = WithoutTrailingDot(std::move(host));
  if (pattern.empty() || host.empty()) return false;
  if (pattern.compare(0, 2, "*.") != 0) return pattern.find('*') == std::string::npos && EqualIgnoringCase(pattern, host);
  const std::string suffix = pattern.substr(1);  // ".example.jp"
  // Two labels at least below the star, and no second star.
  if (std::count(suffix.begin(), suffix.end(), '.') < 2 || suffix.find('*') != std::string::npos) return false;
  const size_t firstDot = host.find('.');
  if (firstDot == 0 || firstDot == std::string::npos) return false;
  return EqualIgnoringCase(host.substr(firstDot), suffix);
}

}  // namespace

bool ParseIpLiteral(const std::string& host, std::string& bytes) {
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    bytes.assign(reinterpret_cast<const char*>(&v4), sizeof v4);
    return true;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    bytes.assign(reinterpret_cast<const char*>(&v6), sizeof v6);
    return true;
  }
  return false;
}

bool CertificateNamesHost(const CCertificateNames& names, const std::string& host) {
  std::string address;
  if (ParseIpLiteral(host, address)) {
    return std::find(names.vecAddresses.begin(), names.vecAddresses.end(), address) != names.vecAddresses.end();
  }
  const std::vector<std::string>& candidates = names.vecDnsNames.empty() ? names.vecCommonNames : names.vecDnsNames;
  return std::any_of(candidates.begin(), candidates.end(),
                     [&](const std::string& pattern) { return NameMatches(pattern, host); });
}

}  // namespace Platform
