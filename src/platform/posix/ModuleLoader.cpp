// POSIX module loading: dlopen and dlsym, the library's own folder by dladdr, a display from the environment.
#include "platform/ModuleLoader.h"

#include <dlfcn.h>

#include <cstdlib>

namespace Platform {

namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

void* LoadModuleSymbol(const std::string& path, const char* name) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    dlerror();  // a missing module is not an error worth keeping
    return nullptr;
  }
  // When the symbol is found the module stays loaded, since closing it could leave the returned
  // address dangling.
  void* symbol = dlsym(module, name);
  if (symbol == nullptr) {
    dlclose(module);
    dlerror();
  }
  return symbol;
}

bool ProcessHasSymbol(const char* name) { return dlsym(RTLD_DEFAULT, name) != nullptr; }

std::string OwnModuleFolder() {
  Dl_info info{};
  // Asks for the module that holds this very function, which may be a shared library rather than
  // the host program.
  if (dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string path(info.dli_fname);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

bool DisplayAvailable() { return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY"); }

}  // namespace Platform
