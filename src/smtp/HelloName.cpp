// Choosing the EHLO name: the machine's FQDN, else the local address literal.
#include "smtp/HelloName.h"

#include "platform/HostAddress.h"
#include "platform/HostPaths.h"

namespace {

// Letters, digits, hyphens and dots only: what a domain in a greeting holds.
bool IsDomainText(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  for (const char c : name) {
    const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!bPlain) return false;
  }
  return true;
}

bool IsQualified(std::string_view name) { return IsDomainText(name) && name.find('.') != std::string_view::npos; }

bool IsAddressText(std::string_view address) {
  if (address.empty()) return false;
  for (const char c : address) {
    const bool bPlain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
    if (!bPlain) return false;
  }
  return true;
}

}  // namespace

std::string ChooseHelloName(std::string_view host, const std::function<std::string()>& canonical,
                            std::string_view localAddress) {
  if (IsQualified(host)) return std::string(host);
  if (canonical) {
    const std::string name = canonical();
    if (IsQualified(name)) return name;
  }
  // A scoped IPv6 address ("fe80::1%eth0") has no literal form: its zone
  // is left out.
  localAddress = localAddress.substr(0, localAddress.find('%'));
  if (IsAddressText(localAddress)) {
    const bool bIpv6 = localAddress.find(':') != std::string_view::npos;
    // An IPv4 peer reached over an IPv6 socket shows as ::ffff:a.b.c.d.
    constexpr std::string_view kMapped = "::ffff:";
    if (bIpv6 && localAddress.starts_with(kMapped) && localAddress.find(':', kMapped.size()) == std::string_view::npos) {
      return "[" + std::string(localAddress.substr(kMapped.size())) + "]";
    }
    return bIpv6 ? "[IPv6:" + std::string(localAddress) + "]" : "[" + std::string(localAddress) + "]";
  }
  for (const unsigned char c : host) {
    if (c <= 0x20 || c >= 0x7F) return "localhost";
  }
  return host.empty() ? "localhost" : std::string(host);
}

std::string MachineHelloName(std::string_view localAddress) {
  const std::string host = Platform::GetComputerName();
  return ChooseHelloName(host, [&host] { return Platform::GetCanonicalName(host); }, localAddress);
}
