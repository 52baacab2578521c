/*
 * Splits host text into a name and an optional port, resolves names into socket addresses and
 * prints such addresses. The parser only looks at the text, while ResolveHost asks the system
 * resolver and copies its list into values that outlive it. FormatAddress writes IPv6 in the
 * bracketed form that the parser reads back.
 */
#include "platform/HostAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace Platform {
namespace {

// Sets port only on success. The five-digit limit keeps value at 99999 or less, so the sum cannot
// overflow before the range check.
bool ParsePort(std::string_view digits, int& port) {
  if (digits.empty() || digits.size() > 5) return false;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

// Refuses space, control bytes and DEL; bytes from 0x80 up pass, which is why the parameter is
// unsigned.
bool IsHostByte(unsigned char c) { return c > 0x20 && c != 0x7F; }

}  // namespace

// Port is -1 when the text names none. On failure host is left empty and port -1, because both are
// set only once their part has been accepted.
bool ParseHostAddress(std::string_view text, std::string& host, int& port) {
  host.clear();
  port = -1;
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!IsHostByte(c)) return false;
  }

  if (text.front() == '[') {
    const size_t close = text.find(']');
    // A close of 1 means "[]", which has no host between the brackets.
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view inside = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      // After the bracket only a colon and a valid port may follow: "[::1]:110" gives rest ":110"
      // and port 110.
      if (rest.front() != ':' || !ParsePort(rest.substr(1), port)) return false;
    }
    host.assign(inside);
    return true;
  }

  const size_t firstColon = text.find(':');
  if (firstColon == std::string_view::npos) {
    host.assign(text);
    return true;
  }
  if (text.find(':', firstColon + 1) != std::string_view::npos) {
    // More than one colon: a bare IPv6 literal, which carries no port.
    in6_addr probe{};
    const std::string literal(text);
    if (inet_pton(AF_INET6, literal.c_str(), &probe) != 1) return false;
    host = literal;
    return true;
  }
  if (firstColon == 0) return false;
  // Exactly one colon is left here: "mail:110" has firstColon 4, so the port is 110 and the host
  // "mail".
  if (!ParsePort(text.substr(firstColon + 1), port)) return false;
  host.assign(text.substr(0, firstColon));
  return true;
}

// Returns an empty list for an empty host or a failed lookup.
std::vector<ResolvedAddress> ResolveHost(const std::string& host, uint16_t port) {
  std::vector<ResolvedAddress> result;
  if (host.empty()) return result;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) return result;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    // An address longer than sockaddr_storage is skipped, which bounds the copy below.
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ResolvedAddress entry;
    std::memcpy(&entry.address, ai->ai_addr, ai->ai_addrlen);
    entry.nLength = ai->ai_addrlen;
    entry.nFamily = ai->ai_family;
    result.push_back(entry);
  }
  freeaddrinfo(list);
  return result;
}

// The brackets keep the port's colon apart from those of an IPv6 address. Ports are stored in
// network byte order, hence ntohs.
std::string FormatAddress(const ResolvedAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.nFamily == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&address.address);
    inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    return std::string("[") + text + "]:" + std::to_string(ntohs(a->sin6_port));
  }
  const auto* a = reinterpret_cast<const sockaddr_in*>(&address.address);
  inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(a->sin_port));
}

}  // namespace Platform
