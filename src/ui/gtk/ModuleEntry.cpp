// The one entry point of the window module, found by the core with dlsym.
#include <type_traits>

#include "ui/WindowModule.h"
#include "ui/gtk/GtkProgressWindow.h"
#include "ui/gtk/GtkSetup.h"

extern "C" __attribute__((visibility("default"))) IWindowBackend* TarvexCreateGtkBackend(int interfaceVersion) {
  if (interfaceVersion != kWindowModuleInterfaceVersion) return nullptr;
  try {
    if (!TarvexGtk::EnsureGtkReady()) return nullptr;
    return new TarvexGtk::CGtkProgressWindow();
  } catch (...) {
    return nullptr;
  }
}

// The core calls the entry through this type.
static_assert(std::is_same_v<WindowModuleEntryFn, decltype(&TarvexCreateGtkBackend)>);
