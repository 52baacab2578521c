// Chooses between the on-screen window and the headless one. Where the
// system draws the window itself (Win32 dialogs), it is built into the
// library. Elsewhere it lives in a module of its own that pulls in the
// toolkit; that module is loaded the first time a window is wanted while a
// display is available, and never otherwise, so a headless host never maps
// the toolkit into its process.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ModuleLoader.h"
#include "platform/NativeWindow.h"
#include "ui/WindowBackends.h"
#include "ui/WindowModule.h"

namespace {

bool HostAskedForNoWindow() {
  const char* choice = std::getenv("TARVEX_WINDOW");
  return choice != nullptr && std::strcmp(choice, "none") == 0;
}

// Beside the library, in a "tarvex" folder beside it (the installed layout
// moved as a whole), then where the install rule puts it.
std::vector<std::string> ModuleCandidates() {
  std::vector<std::string> candidates;
  const std::string own = Platform::OwnModuleFolder();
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
  return Platform::ProcessHasSymbol("gtk_widget_get_first_child")  // version 4
         || Platform::ProcessHasSymbol("gtk_object_get_type");     // version 2
}

WindowModuleEntryFn LoadModuleEntry() {
  if (OtherToolkitVersionLoaded()) return nullptr;
  for (const std::string& candidate : ModuleCandidates()) {
    void* entry = Platform::LoadModuleSymbol(candidate, kWindowModuleEntryName);
    if (entry != nullptr) return reinterpret_cast<WindowModuleEntryFn>(entry);
  }
  return nullptr;
}

bool g_bModuleLookedUp = false;
WindowModuleEntryFn g_pfnModuleEntry = nullptr;

}  // namespace

std::unique_ptr<IWindowBackend> CreateWindowBackend() {
  if (HostAskedForNoWindow()) return CreateHeadlessBackend();
  // The built-in window decides itself whether the desktop can show it.
  if (IWindowBackend* native = Platform::CreateNativeWindowBackend()) return std::unique_ptr<IWindowBackend>(native);
  if (Platform::DisplayAvailable()) {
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
