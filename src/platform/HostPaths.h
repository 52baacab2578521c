// Where the host program lives, and the base folder beside it that holds
// MAILLOG, MAIL and MAIL_TEMP.
#pragma once

#include <string>

namespace Platform {

// Full path of the executable of the process that loaded the library.
bool GetHostExecutablePath(std::string& path);
// The base folder: the one the host set (SetBaseFolder) when there is one,
// else $TARVEX_HOME when set and not empty, otherwise the directory of the
// host executable. Never ends in "/" (except "/" itself; on Windows not in
// "\" or "/" either, except a drive's root "C:\"). On Windows it is library
// text: what CP932 lacks is kept as escapes (common/Cp932Escapes.h).
bool GetBaseFolder(std::string& folder);
// Sets the host's base folder: made absolute (against the current folder)
// and created with its parents when missing. False, and the earlier setting
// kept, when it cannot be created or is no folder. An empty one removes the
// setting (true).
bool SetBaseFolder(const std::string& folder);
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
