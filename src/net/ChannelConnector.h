// How a dialogue gets its channel: the POP3 client asks for a connection to
// host:port and never learns what carries it (the platform's asynchronous
// socket, a TLS layer over it, or a test's in-memory transcript).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/Channel.h"

class IChannelConnector {
 public:
  virtual ~IChannelConnector() = default;

  // A channel connected to 'host' (a name or an IPv4/IPv6 literal) on
  // 'port', or null when the connection failed or did not come within
  // 'timeoutMs'. A failure known at once (a name that does not resolve, a
  // refused connection) returns at once.
  virtual std::unique_ptr<IChannel> Connect(const std::string& host, int port, uint32_t timeoutMs) = 0;
};
