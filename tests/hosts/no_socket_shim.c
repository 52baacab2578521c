/* Preloaded into a host to stand for a machine whose socket layer cannot be
 * used: every socket() call fails. */
#include <errno.h>
#include <sys/socket.h>

int socket(int domain, int type, int protocol) {
  (void)domain;
  (void)type;
  (void)protocol;
  errno = EACCES;
  return -1;
}
