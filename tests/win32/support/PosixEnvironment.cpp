#include "PosixEnvironment.h"

#include <windows.h>

#include <cstdlib>
#include <string>

// Both copies of the environment change: the C runtime's (getenv) and the
// process's (GetEnvironmentVariableW, which the library reads).
int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  if (_putenv((std::string(name) + "=" + value).c_str()) != 0) return -1;
  // "NAME=" removes the variable from the C runtime's copy; the process's
  // keeps the empty value, as setenv does.
  return ::SetEnvironmentVariableA(name, value) ? 0 : -1;
}

int unsetenv(const char* name) {
  _putenv((std::string(name) + "=").c_str());
  return ::SetEnvironmentVariableA(name, nullptr) || ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? 0 : -1;
}
