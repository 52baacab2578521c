// POSIX ResolveHost and FormatAddress: getaddrinfo's stream addresses in order, a numeric host:port for each.
#include "platform/HostAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace Platform {

// Together with the length check in ResolveHost, this keeps the copies into and out of
// ResolvedAddress::bytes within bounds.
static_assert(sizeof(sockaddr_storage) <= ResolvedAddress::kMaxLength);
static_assert(alignof(sockaddr_storage) <= 8);

// An empty result stands for an empty host, a failed lookup and a lookup without IPv4 or IPv6
// addresses alike; Connect reports it as kNameNotFound.
std::vector<ResolvedAddress> ResolveHost(const std::string& host, uint16_t port) {
  std::vector<ResolvedAddress> result;
  if (host.empty()) return result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // The service is always decimal digits, so no service name needs looking up.
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return result;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addrlen > ResolvedAddress::kMaxLength) continue;
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    ResolvedAddress entry;
    // Copied, because freeaddrinfo below releases the list with its addresses.
    std::memcpy(entry.bytes, ai->ai_addr, ai->ai_addrlen);
    entry.nLength = static_cast<uint32_t>(ai->ai_addrlen);
    entry.family = ai->ai_family == AF_INET6 ? AddressFamily::kIpv6 : AddressFamily::kIpv4;
    result.push_back(entry);
  }
  freeaddrinfo(list);
  return result;
}

std::string FormatAddress(const ResolvedAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.family == AddressFamily::kIpv6) {
    sockaddr_in6 a{};
    std::memcpy(&a, address.bytes, sizeof a);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    return std::string("[") + text + "]:" + std::to_string(ntohs(a.sin6_port));
  }
  sockaddr_in a{};
  std::memcpy(&a, address.bytes, sizeof a);
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

std::string GetCanonicalName(const std::string& host) {
  if (host.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return {};
  // getaddrinfo puts the canonical name in the first entry only. The string copies it before the
  // list is freed.
  std::string name = list != nullptr && list->ai_canonname != nullptr ? list->ai_canonname : "";
  freeaddrinfo(list);
  return name;
}

}  // namespace Platform
