// POSIX CreateNativeWindowBackend: none built in; the window comes from the toolkit module.
#include "platform/NativeWindow.h"

namespace Platform {

// The POSIX window comes from the toolkit module (ui/WindowModuleLoader.cpp).
IWindowBackend* CreateNativeWindowBackend() { return nullptr; }

}  // namespace Platform
