// Chooses between the on-screen window and the headless one. The on-screen
// window lives in a module of its own that pulls in the toolkit; it is loaded
// the first time a window is wanted while a display is available, and never
// otherwise, so a headless host never maps the toolkit into its process.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/WindowBackend.h"
#include "ui/WindowModule.h"

namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A display to show the window on, and the host has not asked for none.
bool OnScreenWindowWanted() {
  const char* choice = std::getenv("TARVEX_WINDOW");
  if (choice != nullptr && std::strcmp(choice, "none") == 0) return false;
  return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
}

// The folder of the object that holds this code: libtarvex.so for a host
// that loads the library, the program itself when it was linked statically.
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OnScreenWindowWanted), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::string path(info.dli_fname);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

// Beside the library, in a "tarvex" folder beside it (the installed layout
// moved as a whole), then where the install rule puts it.
std::vector<std::string> ModuleCandidates() {
  std::vector<std::string> candidates;
  const std::string own = OwnFolder();
  if (!own.empty()) {
    candidates.push_back(own + "/" + kWindowModuleFileName);
    candidates.push_back(own + "/tarvex/" + kWindowModuleFileName);
  }
  candidates.push_back(std::string(TARVEX_MODULE_INSTALL_DIR) + "/" + kWindowModuleFileName);
  return candidates;
}

// A process that already runs another major version of the toolkit cannot
// take this one as well (the toolkit aborts the process); stay headless there.
bool OtherToolkitVersionLoaded() {
  return dlsym(RTLD_DEFAULT, "gtk_widget_get_first_child") != nullptr  // version 4
         || dlsym(RTLD_DEFAULT, "gtk_object_get_type") != nullptr;     // version 2
}

WindowModuleEntryFn LoadModuleEntry() {
  if (OtherToolkitVersionLoaded()) return nullptr;
  for (const std::string& candidate : ModuleCandidates()) {
    // The module stays loaded for the life of the process: the toolkit it
    // brings cannot be unloaded safely.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) continue;
    void* entry = dlsym(module, kWindowModuleEntryName);
    if (entry != nullptr) return reinterpret_cast<WindowModuleEntryFn>(entry);
    dlclose(module);
  }
  dlerror();  // a missing module is not an error worth keeping
  return nullptr;
}

bool g_bModuleLookedUp = false;
WindowModuleEntryFn g_pfnModuleEntry = nullptr;

}  // namespace

std::unique_ptr<IWindowBackend> CreateWindowBackend() {
  if (OnScreenWindowWanted()) {
    if (!g_bModuleLookedUp) {
      g_bModuleLookedUp = true;
      g_pfnModuleEntry = LoadModuleEntry();
    }
    if (g_pfnModuleEntry != nullptr) {
      IWindowBackend* backend = g_pfnModuleEntry(kWindowModuleInterfaceVersion);
      if (backend != nullptr) return std::unique_ptr<IWindowBackend>(backend);
    }
  }
  return CreateHeadlessBackend();
}
