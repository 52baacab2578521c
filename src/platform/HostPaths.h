// Where the host program lives, and the base folder beside it that holds
// MAILLOG, MAIL and MAIL_TEMP.
#pragma once

#include <string>

namespace Platform {

// Full path of the executable of the process that loaded the library.
bool GetHostExecutablePath(std::string& path);
// The base folder: $TARVEX_HOME when set and not empty, otherwise the
// directory of the host executable. Never ends in "/" (except "/" itself;
// on Windows not in "\" or "/" either, except a drive's root "C:\").
bool GetBaseFolder(std::string& folder);
// The machine's name as it introduces itself to mail servers. The Win32
// headers define GetComputerName as a macro; the Win32 implementation
// includes <windows.h> first, then "#undef GetComputerName", then this
// header, and calls GetComputerNameA by that name. (Callers rely on this
// name, so it stays.)
std::string GetComputerName();
// Debugger output: a line on stderr when TARVEX_DEBUG is set, else nothing;
// on Windows every line also goes to OutputDebugStringA.
void DebugOutput(const std::string& text);

}  // namespace Platform
