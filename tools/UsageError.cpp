/*
 * Prints a usage error with a hint to --help on stderr and returns kExitUsage for the caller to
 * use.
 */
#include <cstdio>

#include "Commands.h"
#include "ExitCodes.h"

int ReportUsageError(std::string_view command, const std::string& message) {
  std::fprintf(stderr, "tarvex %.*s: %s\nTry 'tarvex %.*s --help'.\n", static_cast<int>(command.size()),
               command.data(), message.c_str(), static_cast<int>(command.size()), command.data());
  return kExitUsage;
}
