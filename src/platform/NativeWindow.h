// The progress window where the operating system's own window manager draws
// it and the library needs no toolkit module: the dialog is built into the
// library itself.
#pragma once

class IWindowBackend;

namespace Platform {

// A new on-screen backend (the caller owns it and deletes it through the
// interface), or null when this system has none built in or the process
// cannot show windows (no interactive desktop). A backend whose window then
// cannot be made stays up as a headless one, so that status lines are kept.
IWindowBackend* CreateNativeWindowBackend();

}  // namespace Platform
