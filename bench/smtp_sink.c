/* An SMTP server that only counts: the peer for the sending benchmarks.
 *
 *   bench_smtp_sink [--save FILE]
 *
 * Listens on a free port of 127.0.0.1 and prints "PORT n" on stdout. Serves
 * one connection after the other, for ever (the benchmark ends it). Every
 * command is accepted (250; EHLO lists nothing beyond the greeting line,
 * DATA 354, QUIT 221); the data are read in large pieces and only scanned
 * for the end-of-data line. After each message it prints "MESSAGE n" with
 * the byte count of the data before the end-of-data line, dot-stuffing
 * included. With --save the data of the first message are written to FILE,
 * unstuffed, so a second client can send the very same message. Work per
 * byte is one memchr-like scan, so the client's speed is what is measured.
 */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

enum { kBufferBytes = 1 << 20 };

static char g_buffer[kBufferBytes];
static char g_data[kBufferBytes + 4];

static int SendText(int fd, const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t n = send(fd, text, left, MSG_NOSIGNAL);
    if (n <= 0) return 0;
    text += n;
    left -= (size_t)n;
  }
  return 1;
}

/* Writes 'data' to the save file with one leading dot of each line removed;
 * 'atLineStart' carries the state across pieces. */
static void SaveUnstuffed(FILE* out, const char* data, size_t size, int* atLineStart) {
  size_t from = 0;
  for (size_t i = 0; i < size; ++i) {
    if (*atLineStart && data[i] == '.') {
      fwrite(data + from, 1, i - from, out);
      from = i + 1;
    }
    *atLineStart = data[i] == '\n';
  }
  fwrite(data + from, 1, size - from, out);
}

static void Serve(int fd, const char* savePath, int* saved) {
  if (!SendText(fd, "220 sink ready\r\n")) return;
  size_t have = 0;
  for (;;) {
    /* Command mode: one line at a time. */
    char* eol = have > 0 ? memmem(g_buffer, have, "\r\n", 2) : NULL;
    if (eol == NULL) {
      if (have == kBufferBytes) return;
      const ssize_t n = recv(fd, g_buffer + have, kBufferBytes - have, 0);
      if (n <= 0) return;
      have += (size_t)n;
      continue;
    }
    const size_t lineBytes = (size_t)(eol - g_buffer) + 2;
    char verb[5] = {0};
    for (int i = 0; i < 4 && i < (int)lineBytes; ++i) verb[i] = (char)(g_buffer[i] & ~0x20);
    memmove(g_buffer, g_buffer + lineBytes, have - lineBytes);
    have -= lineBytes;
    if (strcmp(verb, "QUIT") == 0) {
      SendText(fd, "221 bye\r\n");
      return;
    }
    if (strcmp(verb, "EHLO") == 0) {
      if (!SendText(fd, "250-sink\r\n250 8BITMIME\r\n")) return;
      continue;
    }
    if (strcmp(verb, "DATA") != 0) {
      if (!SendText(fd, "250 ok\r\n")) return;
      continue;
    }
    if (!SendText(fd, "354 go ahead\r\n")) return;

    /* Data mode: count up to "\r\n.\r\n" (the data begin at a line start).
     * The last four bytes of each piece stay in front of the next one, so a
     * terminator cut between two reads is found. */
    FILE* out = NULL;
    if (savePath != NULL && !*saved) out = fopen(savePath, "wb");
    int atLineStart = 1;
    long long count = 0;
    size_t carry = 2;
    memcpy(g_data, "\r\n", 2);
    memcpy(g_data + carry, g_buffer, have);
    size_t fresh = have;
    have = 0;
    for (;;) {
      const char* hit = fresh > 0 ? memmem(g_data, carry + fresh, "\r\n.\r\n", 5) : NULL;
      if (hit == NULL) {
        count += (long long)fresh;
        if (out) SaveUnstuffed(out, g_data + carry, fresh, &atLineStart);
        const size_t keep = carry + fresh < 4 ? carry + fresh : 4;
        memmove(g_data, g_data + carry + fresh - keep, keep);
        carry = keep;
        const ssize_t n = recv(fd, g_data + carry, kBufferBytes, 0);
        if (n <= 0) {
          if (out) fclose(out);
          return;
        }
        fresh = (size_t)n;
        continue;
      }
      /* The data end where ".\r\n" begins; what follows is commands again. */
      const long long dot = (long long)(hit - g_data) + 2;
      count += dot - (long long)carry;
      if (out) {
        if (dot > (long long)carry) SaveUnstuffed(out, g_data + carry, (size_t)dot - carry, &atLineStart);
        fclose(out);
        *saved = 1;
      }
      printf("MESSAGE %lld\n", count);
      fflush(stdout);
      const size_t after = (size_t)dot + 3;
      have = carry + fresh - after;
      memcpy(g_buffer, g_data + after, have);
      break;
    }
    if (!SendText(fd, "250 accepted\r\n")) return;
  }
}

int main(int argc, char** argv) {
  const char* savePath = NULL;
  if (argc == 3 && strcmp(argv[1], "--save") == 0) savePath = argv[2];
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 8) != 0 || getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
    perror("sink");
    return 1;
  }
  printf("PORT %d\n", ntohs(address.sin_port));
  fflush(stdout);
  int saved = 0;
  for (;;) {
    const int fd = accept(listener, NULL, NULL);
    if (fd < 0) continue;
    Serve(fd, savePath, &saved);
    close(fd);
  }
}
