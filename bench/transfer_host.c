/* The host of the transfer benchmarks: one job through the exported
 * functions of libtarvex.so, in a process of its own, as a host makes it.
 *
 *   bench_transfer_host send-file HOST:PORT FILE      SendSMTPMailFile
 *   bench_transfer_host send-mail HOST:PORT FILE      ConnectSmtpServer, SendSmtpMail
 *                                                     with FILE attached, DisConnectSmtpServer
 *   bench_transfer_host recv-file HOST:PORT USER PASSWORD   ConnectPopServer,
 *                                                     RecvPopMailFile(1), DisConnectPopServer
 *   bench_transfer_host recv-mail HOST:PORT USER PASSWORD   the same with RecvPopMail(1)
 *   bench_transfer_host connect-pop HOST:PORT USER PASSWORD ConnectPopServer and
 *                                                     DisConnectPopServer only (a server that
 *                                                     never answers: the idle wait)
 *
 * Prints one line: "OK 1|0 BYTES n SLEPT s". BYTES is the length of the
 * returned text (recv-*), SLEPT the wall time the process spent in nanosleep,
 * which is where the library's closing pause waits when there is no window
 * (run with TARVEX_WINDOW=none). This program defines nanosleep itself: the
 * library's calls bind to it, it sleeps for real and adds up the time, and
 * the benchmark subtracts that time from the process's wall time. Nothing
 * else of the job sleeps: socket waits are polls.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tarvex.h"

static double g_slept;

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
  const double start = Now();
  const int rc = clock_nanosleep(CLOCK_REALTIME, 0, request, remaining);
  g_slept += Now() - start;
  return rc == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s send-file|send-mail HOST:PORT FILE | recv-file|recv-mail HOST:PORT USER PASSWORD\n",
            argv[0]);
    return 2;
  }
  const char* mode = argv[1];
  const char* host = argv[2];
  int ok = 0;
  unsigned long bytes = 0;
  if (strcmp(mode, "send-file") == 0) {
    ok = SendSMTPMailFile(0, host, "bench@example.com", "sink@example.com", "", "", "", "bench", argv[3]) == 1;
  } else if (strcmp(mode, "send-mail") == 0) {
    ok = ConnectSmtpServer(0, host) == 1;
    if (ok) ok = SendSmtpMail("bench@example.com", "sink@example.com", "bench", "attached\r\n", argv[3]) == 1;
    DisConnectSmtpServer();
  } else if (strcmp(mode, "connect-pop") == 0 && argc >= 5) {
    ok = ConnectPopServer(0, host, argv[3], argv[4]) == 1;
    DisConnectPopServer();
    ok = 1;  /* the wait is what is measured, not its outcome */
  } else if ((strcmp(mode, "recv-file") == 0 || strcmp(mode, "recv-mail") == 0) && argc >= 5) {
    ok = ConnectPopServer(0, host, argv[3], argv[4]) == 1;
    if (ok) {
      char* text = strcmp(mode, "recv-file") == 0 ? RecvPopMailFile(1) : RecvPopMail(1);
      bytes = HostStringByteLen(text);
      ok = bytes > 0;
      FreeHostString(text);
    }
    DisConnectPopServer();
  } else {
    fprintf(stderr, "unknown mode %s\n", mode);
    return 2;
  }
  printf("OK %d BYTES %lu SLEPT %.6f\n", ok, bytes, g_slept);
  return ok ? 0 : 1;
}
