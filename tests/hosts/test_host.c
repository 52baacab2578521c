/* A minimal host program: loads libtarvex.so with dlopen like any host and
 * runs one command, printing what the library returned. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarvex.h"

/* Opens the library named by the first argument with dlopen and lets the second choose a command:
   stop after loading, call the exports in a fixed sequence and print their results, or run one POP
   session that stores messages. Functions are found with dlsym and cast to these pointer types, so
   the compiler can't compare a signature with the real export. Strings from the library go back
   through its own FreeHostString. The exit status is 2 for bad usage, 3 for a failed dlopen, 4 for
   a missing export, 1 for a store session whose connect or disconnect did not return 1, otherwise
   0. */
typedef int32_t (*ConnectPopFn)(int32_t, const char*, const char*, const char*);
typedef char* (*SubjectFn)(int32_t);
typedef void (*FreeFn)(char*);
typedef uint32_t (*LenFn)(const char*);
typedef int32_t (*VoidFn)(void);
typedef int32_t (*IntFn)(int32_t);
typedef int32_t (*ConnectSmtpFn)(int32_t, const char*);
typedef int32_t (*SendFn)(const char*, const char*, const char*, const char*, const char*);
typedef int32_t (*SendFileFn)(int32_t, const char*, const char*, const char*, const char*, const char*,
                              const char*, const char*, const char*);
typedef void (*ListenerFn)(void (*)(const char*, void*), void*);

/* Status lines share stdout with the results, so the prefix is what tells them apart. */
static void PrintLine(const char* line, void* context) {
  (void)context;
  printf("status line: %s\n", line);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s LIBRARY load|failed-startup\n", argv[0]);
    return 2;
  }
  /* RTLD_NOW resolves undefined functions here, so a missing one ends in status 3 instead of a
     crash at some later call. */
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  int rc = 0;
  if (strcmp(argv[2], "load") == 0) {
    rc = 0;
  } else if (strcmp(argv[2], "failed-startup") == 0) {
    /* Every export, each printing what it gave back. */
    ConnectPopFn connectPop = (ConnectPopFn)dlsym(lib, "ConnectPopServer");
    VoidFn count = (VoidFn)dlsym(lib, "RecvPopCount");
    SubjectFn subject = (SubjectFn)dlsym(lib, "RecvPopSubject");
    IntFn del = (IntFn)dlsym(lib, "DelPopMail");
    SubjectFn mail = (SubjectFn)dlsym(lib, "RecvPopMail");
    SubjectFn mailFile = (SubjectFn)dlsym(lib, "RecvPopMailFile");
    VoidFn disconnectPop = (VoidFn)dlsym(lib, "DisConnectPopServer");
    ConnectSmtpFn connectSmtp = (ConnectSmtpFn)dlsym(lib, "ConnectSmtpServer");
    SendFn send = (SendFn)dlsym(lib, "SendSmtpMail");
    VoidFn disconnectSmtp = (VoidFn)dlsym(lib, "DisConnectSmtpServer");
    SendFileFn sendFile = (SendFileFn)dlsym(lib, "SendSMTPMailFile");
    ListenerFn listener = (ListenerFn)dlsym(lib, "SetStatusListener");
    FreeFn freeString = (FreeFn)dlsym(lib, "FreeHostString");
    LenFn length = (LenFn)dlsym(lib, "HostStringByteLen");
    /* Checked as a set before the first call, so a missing name leaves no partial results on
       stdout. */
    if (!connectPop || !count || !subject || !del || !mail || !mailFile || !disconnectPop || !connectSmtp ||
        !send || !disconnectSmtp || !sendFile || !listener || !freeString || !length) {
      fprintf(stderr, "missing export\n");
      return 4;
    }
    /* Registered ahead of the first connect so that lines caused by that call are heard too. */
    listener(PrintLine, NULL);
    printf("connect=%d\n", connectPop(0, "127.0.0.1:1", "user", "password"));
    printf("count=%d\n", count());
    /* Three returned strings are held at once. C leaves the order of these three calls open; the
       loop below fixes only the order of printing. */
    char* texts[3] = {subject(1), mail(1), mailFile(1)};
    const char* names[3] = {"subject", "mail", "mailfile"};
    for (int i = 0; i < 3; ++i) {
      printf("%s=%s len=%u\n", names[i], texts[i] == NULL ? "(null)" : "ok",
             texts[i] == NULL ? 0u : length(texts[i]));
      freeString(texts[i]);
    }
    printf("delete=%d\n", del(1));
    printf("disconnect=%d\n", disconnectPop());
    printf("smtp-connect=%d\n", connectSmtp(0, "127.0.0.1:1"));
    printf("send=%d\n", send("a@example.com", "b@example.com", "s", "b", ""));
    printf("smtp-disconnect=%d\n", disconnectSmtp());
    printf("send-file=%d\n", sendFile(0, "127.0.0.1:1", "a@example.com", "b@example.com", "127.0.0.1:1", "u",
                                       "p", "s", argv[0]));
  } else if (strcmp(argv[2], "store") == 0 && argc == 8) {
    /* store HOST USER PASSWORD COUNT files|file: one receiving job that
     * stores messages 1..COUNT, printing "number<TAB>path" for every path
     * returned (RecvPopMailFiles gives several, one a line). */
    ConnectPopFn connectPop = (ConnectPopFn)dlsym(lib, "ConnectPopServer");
    SubjectFn store = (SubjectFn)dlsym(lib, strcmp(argv[7], "files") == 0 ? "RecvPopMailFiles" : "RecvPopMailFile");
    VoidFn disconnectPop = (VoidFn)dlsym(lib, "DisConnectPopServer");
    FreeFn freeString = (FreeFn)dlsym(lib, "FreeHostString");
    if (!connectPop || !store || !disconnectPop || !freeString) {
      fprintf(stderr, "missing export\n");
      return 4;
    }
    /* Text that is not a number gives 0: the loop is skipped, but connect and disconnect still
       run. */
    const int count = atoi(argv[6]);
    if (connectPop(0, argv[3], argv[4], argv[5]) != 1) rc = 1;
    for (int number = 1; rc == 0 && number <= count; ++number) {
      char* paths = store(number);
      /* Splits the text in place: "a\r\nb" prints two rows with the same number, and a final
         "\r\n" leaves an empty rest that ends the loop. NULL prints no row. 'line' moves while
         'paths' keeps the start, which is the pointer to free. */
      for (char* line = paths; line != NULL && *line != '\0';) {
        char* end = strstr(line, "\r\n");
        if (end != NULL) *end = '\0';
        printf("%d\t%s\n", number, line);
        line = end == NULL ? NULL : end + 2;
      }
      freeString(paths);
    }
    /* Runs after a failed connect as well; rc is already 1 then. */
    if (disconnectPop() != 1) rc = 1;
  } else {
    fprintf(stderr, "unknown command %s\n", argv[2]);
    rc = 2;
  }
  dlclose(lib);
  return rc;
}
