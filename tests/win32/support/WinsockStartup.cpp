// Winsock is started before the first socket call: the library's exports
// do that for their hosts, and every Windows test program, whose cases call
// the sockets and the resolver directly, does it here before main.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>

namespace {

struct CWinsock {
  CWinsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~CWinsock() { WSACleanup(); }
};

const CWinsock g_winsock;

}  // namespace
