// The contract between the core library and the on-screen window module. The
// module is a separate shared object so that the core never links a toolkit;
// the core finds it at run time and asks its one entry point for a backend.
#pragma once

#include "platform/WindowBackend.h"

// Raised whenever IWindowBackend or IWindowEvents changes shape, so that a
// module built against another layout refuses to serve instead of crashing.
inline constexpr int kWindowModuleInterfaceVersion = 2;

inline constexpr const char* kWindowModuleFileName = "libtarvex-gtk.so";
inline constexpr const char* kWindowModuleEntryName = "TarvexCreateGtkBackend";

// Returns a new backend (the caller owns it and deletes it through the
// interface), or null when the version differs or no display can be used.
using WindowModuleEntryFn = IWindowBackend* (*)(int interfaceVersion);
