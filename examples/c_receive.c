/*
 * A short receive with libtarvex from C: log in to a POP3 mailbox, print the
 * number of messages and each subject, log out.
 *
 *   TARVEX_POP_PASSWORD=secret ./c_receive 127.0.0.1:1100 taro
 *
 * Build: cc c_receive.c $(pkg-config --cflags --libs tarvex)
 *
 * Texts cross the interface as Shift_JIS (code page 932); subjects come back
 * as the server sent them (encoded words are not decoded). Text results are
 * host strings: release each with FreeHostString.
 */
#include <stdio.h>
#include <stdlib.h>

#include <tarvex.h>

/* Every status line of the job, as the progress window lists it. */
static void print_status(const char* line, void* context) {
  (void)context;
  fprintf(stderr, "%s\n", line);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s HOST[:PORT] USER  (password in TARVEX_POP_PASSWORD)\n", argv[0]);
    return 2;
  }
  const char* password = getenv("TARVEX_POP_PASSWORD");
  if (password == NULL) password = "";

  SetStatusListener(print_status, NULL);
  int ok = ConnectPopServer(0, argv[1], argv[2], password);
  if (ok) {
    int count = RecvPopCount();
    printf("messages: %d\n", (int)count);
    for (int number = 1; number <= count; ++number) {
      char* subject = RecvPopSubject(number);
      printf("%d: %s\n", number, subject);
      FreeHostString(subject);
    }
  } else {
    fprintf(stderr, "login failed\n");
  }
  /* Always called after ConnectPopServer: it logs out and closes the window. */
  DisConnectPopServer();
  SetStatusListener(NULL, NULL);
  return ok ? 0 : 1;
}
