/* A minimal host program: loads libtarvex.so with dlopen like any host and
 * runs one command, printing what the library returned. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tarvex.h"

typedef int32_t (*ConnectPopFn)(int32_t, const char*, const char*, const char*);
typedef char* (*SubjectFn)(int32_t);
typedef void (*FreeFn)(char*);
typedef uint32_t (*LenFn)(const char*);
typedef int32_t (*VoidFn)(void);

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s LIBRARY load|failed-startup\n", argv[0]);
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  int rc = 0;
  if (strcmp(argv[2], "load") == 0) {
    rc = 0;
  } else if (strcmp(argv[2], "failed-startup") == 0) {
    ConnectPopFn connect = (ConnectPopFn)dlsym(lib, "ConnectPopServer");
    SubjectFn subject = (SubjectFn)dlsym(lib, "RecvPopSubject");
    FreeFn freeString = (FreeFn)dlsym(lib, "FreeHostString");
    LenFn length = (LenFn)dlsym(lib, "HostStringByteLen");
    VoidFn disconnect = (VoidFn)dlsym(lib, "DisConnectPopServer");
    if (!connect || !subject || !freeString || !length || !disconnect) {
      fprintf(stderr, "missing export\n");
      return 4;
    }
    printf("connect=%d\n", connect(0, "127.0.0.1:1", "user", "password"));
    char* s = subject(1);
    printf("subject=%s len=%u\n", s == NULL ? "(null)" : "ok", s == NULL ? 0u : length(s));
    freeString(s);
    printf("disconnect=%d\n", disconnect());
  } else {
    fprintf(stderr, "unknown command %s\n", argv[2]);
    rc = 2;
  }
  dlclose(lib);
  return rc;
}
