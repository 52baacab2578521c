/*
 * A short receive with libtarvex from C: log in to a POP3 mailbox, print the
 * number of messages and each subject, log out.
 *
 *   TARVEX_POP_PASSWORD=secret ./c_receive 127.0.0.1:1100 taro
 *
 * Build: cc c_receive.c $(pkg-config --cflags --libs tarvex)
 *
 * Texts cross the interface as Shift_JIS (code page 932). RecvPopSubjectText
 * gives the subject decoded (RecvPopSubject would give it as the server sent
 * it, encoded words and all); it is converted to UTF-8 for the terminal.
 * Text results are host strings: release each with FreeHostString.
 */
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarvex.h>

/* Prints Shift_JIS text as UTF-8 (as it is, should iconv lack CP932). */
static void print_utf8(FILE* out, const char* sjis) {
  char buffer[4096];
  char* in = (char*)sjis;
  size_t in_left = strlen(sjis);
  char* dst = buffer;
  size_t dst_left = sizeof buffer - 1;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == (iconv_t)-1 || iconv(cd, &in, &in_left, &dst, &dst_left) == (size_t)-1) {
    fputs(sjis, out);
  } else {
    *dst = '\0';
    fputs(buffer, out);
  }
  if (cd != (iconv_t)-1) iconv_close(cd);
}

/* Every status line of the job, as the progress window lists it. */
static void TARVEX_CALLBACK print_status(const char* line, void* context) {
  (void)context;
  print_utf8(stderr, line);
  fputc('\n', stderr);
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
      char* subject = RecvPopSubjectText(number);
      printf("%d: ", number);
      print_utf8(stdout, subject);
      printf("\n");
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
