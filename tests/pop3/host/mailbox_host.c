/* A host program for the mailbox functions: loads libtarvex.so with dlopen,
 * runs the commands given on its command line one after the other and
 * prints each result, and every status line the library reports.
 *
 *   mailbox_host LIBRARY connect DIAL HOST USER PASSWORD | count |
 *                subject N | delete N | disconnect ...
 *
 * Output, one line each: "status=<line>", "connect=<n>", "count=<n>",
 * "subject=<bytes>", "delete=<n>", "disconnect=<n> ms=<duration>". */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tarvex.h"

static void OnStatus(const char* line, void* context) {
  (void)context;
  printf("status=%s\n", line);
  fflush(stdout);
}

static long NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

#define RESOLVE(lib, name) \
  name##_t name = (name##_t)dlsym(lib, #name); \
  if (name == NULL) { fprintf(stderr, "missing export %s\n", #name); return 4; }

typedef int32_t (*ConnectPopServer_t)(int32_t, const char*, const char*, const char*);
typedef int32_t (*DisConnectPopServer_t)(void);
typedef int32_t (*RecvPopCount_t)(void);
typedef char* (*RecvPopSubject_t)(int32_t);
typedef int32_t (*DelPopMail_t)(int32_t);
typedef void (*FreeHostString_t)(char*);
typedef uint32_t (*HostStringByteLen_t)(const char*);
typedef void (*SetStatusListener_t)(TarvexStatusListener, void*);

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s LIBRARY COMMAND...\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  RESOLVE(lib, ConnectPopServer);
  RESOLVE(lib, DisConnectPopServer);
  RESOLVE(lib, RecvPopCount);
  RESOLVE(lib, RecvPopSubject);
  RESOLVE(lib, DelPopMail);
  RESOLVE(lib, FreeHostString);
  RESOLVE(lib, HostStringByteLen);
  RESOLVE(lib, SetStatusListener);
  SetStatusListener(OnStatus, NULL);

  for (int i = 2; i < argc; ++i) {
    const char* command = argv[i];
    if (strcmp(command, "connect") == 0 && i + 4 < argc) {
      printf("connect=%d\n", ConnectPopServer(atoi(argv[i + 1]), argv[i + 2], argv[i + 3], argv[i + 4]));
      i += 4;
    } else if (strcmp(command, "count") == 0) {
      printf("count=%d\n", RecvPopCount());
    } else if (strcmp(command, "subject") == 0 && i + 1 < argc) {
      char* subject = RecvPopSubject(atoi(argv[++i]));
      if (subject == NULL) {
        printf("subject=(null)\n");
      } else {
        printf("subject=");
        fwrite(subject, 1, HostStringByteLen(subject), stdout);
        printf("\n");
        FreeHostString(subject);
      }
    } else if (strcmp(command, "delete") == 0 && i + 1 < argc) {
      printf("delete=%d\n", DelPopMail(atoi(argv[++i])));
    } else if (strcmp(command, "disconnect") == 0) {
      const long start = NowMs();
      const int32_t result = DisConnectPopServer();
      printf("disconnect=%d ms=%ld\n", result, NowMs() - start);
    } else {
      fprintf(stderr, "bad command %s\n", command);
      return 2;
    }
    fflush(stdout);
  }
  SetStatusListener(NULL, NULL);
  dlclose(lib);
  return 0;
}
