// A host that loads libtarvex.so with dlopen, as real hosts do, and starts a
// receiving job whose login fails: the job's window opens through the real
// library, which finds the window module beside itself.
//   SharedLibraryHost LIBRARY HOST:PORT
// Prints "CONNECT <result>" and "MODULE <path of the loaded module or none>",
// then waits for a line on stdin (the window stays up meanwhile) and exits.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::printf("ERROR %s\n", dlerror());
    return 3;
  }
  using ConnectFn = int32_t (*)(int32_t, const char*, const char*, const char*);
  auto connect = reinterpret_cast<ConnectFn>(dlsym(library, "ConnectPopServer"));
  if (connect == nullptr) {
    std::printf("ERROR no ConnectPopServer\n");
    return 4;
  }
  std::printf("CONNECT %d\n", connect(0, argv[2], "user", "password"));

  std::string module = "none";
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
      const char* path = std::strchr(line, '/');
      if (path != nullptr && std::strstr(path, "libtarvex-gtk.so") != nullptr) {
        module.assign(path, std::strcspn(path, "\n"));
        break;
      }
    }
    std::fclose(maps);
  }
  std::printf("MODULE %s\n", module.c_str());
  std::fflush(stdout);
  char wait[16];
  if (std::fgets(wait, sizeof wait, stdin) == nullptr) return 0;
  return 0;
}
