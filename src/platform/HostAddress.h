// Resolving a server's name into the socket addresses to try, in order. The
// address forms hosts give ("host:port", "[v6]:port", ...) are split by
// Common::ParseHostAddress (common/ServerAddress.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

enum class AddressFamily { kIpv4, kIpv6 };

// One resolved socket address. Its bytes are the system's own socket
// address structure, kept opaque here so that portable code never sees a
// socket header; only the platform's sockets look inside.
struct ResolvedAddress {
  static constexpr size_t kMaxLength = 128;  // the size of the system's largest socket address
  alignas(8) unsigned char bytes[kMaxLength] = {};
  uint32_t nLength = 0;
  AddressFamily family = AddressFamily::kIpv4;
};

// Resolves the host (a literal or a name) for TCP on 'port', IPv4 and IPv6,
// in the order the resolver gives. Empty when the name cannot be resolved.
std::vector<ResolvedAddress> ResolveHost(const std::string& host, uint16_t port);

// "192.0.2.1:110", "[::1]:110": for messages.
std::string FormatAddress(const ResolvedAddress& address);

// The resolver's canonical name for 'host' (empty when it has none or the
// name does not resolve).
std::string GetCanonicalName(const std::string& host);

}  // namespace Platform
