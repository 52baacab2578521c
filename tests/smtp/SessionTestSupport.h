// Shared pieces of the session tests: the greeting name and scripted
// openings.
#pragma once

#include <string>

#include "platform/HostPaths.h"
#include "support/ScriptedServer.h"

inline std::string HelloLine(const char* verb) { return std::string(verb) + " " + Platform::GetComputerName(); }

// Greeting and an accepted EHLO (no AUTH offered).
inline CScriptedServer& ScriptOpening(CScriptedServer& server) {
  return server.Send("220 test ESMTP\r\n").ExpectLine(HelloLine("EHLO")).Send("250-test\r\n250 HELP\r\n");
}

// The polite end: QUIT answered with 221.
inline CScriptedServer& ScriptQuit(CScriptedServer& server) {
  return server.ExpectLine("QUIT").Send("221 bye\r\n");
}
