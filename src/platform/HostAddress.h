// Server addresses as hosts give them: "host", "host:port", "192.0.2.1:port",
// "[2001:db8::1]:port" or a bare IPv6 literal; and their resolution into the
// socket addresses to try, in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

namespace Platform {

// Splits 'text' into host and port. 'port' is -1 when the text names none.
// False for text that is no address at all: empty, a port out of 1..65535,
// an unclosed "[", or bytes that no host name holds (blanks, controls).
bool ParseHostAddress(std::string_view text, std::string& host, int& port);

struct ResolvedAddress {
  sockaddr_storage address{};
  socklen_t nLength = 0;
  int nFamily = 0;
};

// Resolves the host (a literal or a name) for TCP on 'port', IPv4 and IPv6,
// in the order the resolver gives. Empty when the name cannot be resolved.
std::vector<ResolvedAddress> ResolveHost(const std::string& host, uint16_t port);

// "192.0.2.1:110", "[::1]:110": for messages.
std::string FormatAddress(const ResolvedAddress& address);

}  // namespace Platform
