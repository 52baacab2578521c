// Loading a module (a shared object) at run time, and what the decision to
// load the on-screen window needs to know about the process.
#pragma once

#include <string>

namespace Platform {

// Loads the module at 'path' and returns the address of its symbol 'name'.
// The module then stays loaded for the life of the process (a toolkit it
// brings cannot be unloaded safely). Null, with the module unloaded again,
// when the module cannot be loaded or lacks the symbol.
void* LoadModuleSymbol(const std::string& path, const char* name);

// True when a module already loaded into the process exports 'name'.
bool ProcessHasSymbol(const char* name);

// The folder of the module that holds the library's code (the shared
// library a host loaded, or the program itself when it was linked
// statically), without a trailing separator; empty when it cannot be told.
std::string OwnModuleFolder();

// True when the process can show windows: a display to draw on.
bool DisplayAvailable();

}  // namespace Platform
