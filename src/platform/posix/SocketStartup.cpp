// POSIX StartUpSockets: nothing to start, only a probe that an IPv4 or IPv6 stream socket can be made.
#include "platform/SocketStartup.h"

#include <sys/socket.h>
#include <unistd.h>

#include <initializer_list>

namespace Platform {

bool StartUpSockets() {
  // POSIX sockets need no start-up; what can fail is making one at all.
  for (const int family : {AF_INET, AF_INET6}) {
    const int probe = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
      ::close(probe);
      return true;
    }
  }
  return false;
}

bool StartUpAtFirstCall() { return false; }

}  // namespace Platform
