// Win32 ResolveHost and FormatAddress: getaddrinfo's stream addresses, getnameinfo's numeric host:port.
#include "platform/HostAddress.h"

#include <cstring>

#include "platform/win32/SocketApi.h"

namespace Platform {

static_assert(sizeof(sockaddr_storage) <= ResolvedAddress::kMaxLength);
static_assert(alignof(sockaddr_storage) <= 8);

std::vector<ResolvedAddress> ResolveHost(const std::string& host, uint16_t port) {
  std::vector<ResolvedAddress> result;
  if (host.empty()) return result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // AI_NUMERICSERV is not known to every Winsock; a decimal service is
  // taken as a port number anyway.
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return result;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addrlen > ResolvedAddress::kMaxLength) continue;
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    ResolvedAddress entry;
    std::memcpy(entry.bytes, ai->ai_addr, ai->ai_addrlen);
    entry.nLength = static_cast<uint32_t>(ai->ai_addrlen);
    entry.family = ai->ai_family == AF_INET6 ? AddressFamily::kIpv6 : AddressFamily::kIpv4;
    result.push_back(entry);
  }
  freeaddrinfo(list);
  return result;
}

std::string FormatAddress(const ResolvedAddress& address) {
  // getnameinfo with NI_NUMERICHOST formats both families the same way on
  // every Windows that has getaddrinfo (inet_ntop came later).
  char text[NI_MAXHOST] = {};
  if (getnameinfo(SocketAddress(address), SocketAddressLength(address), text, sizeof text, nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    text[0] = '\0';
  }
  uint16_t port = 0;
  if (address.family == AddressFamily::kIpv6) {
    sockaddr_in6 a{};
    std::memcpy(&a, address.bytes, sizeof a);
    port = ntohs(a.sin6_port);
    // Written as on the other systems: without the zone of a scoped
    // address (fe80::1%2).
    std::string address6 = text;
    const size_t zone = address6.find('%');
    if (zone != std::string::npos) address6.erase(zone);
    return "[" + address6 + "]:" + std::to_string(port);
  }
  sockaddr_in a{};
  std::memcpy(&a, address.bytes, sizeof a);
  port = ntohs(a.sin_port);
  return std::string(text) + ":" + std::to_string(port);
}

std::string GetCanonicalName(const std::string& host) {
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return {};
  std::string name = list != nullptr && list->ai_canonname != nullptr ? list->ai_canonname : "";
  freeaddrinfo(list);
  return name;
}

}  // namespace Platform
