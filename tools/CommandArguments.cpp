/*
 * Runs the steps that subcommands share before their own work. Help is answered before 'read' can
 * complain about a missing option, but a parsing error comes first even when --help is present.
 */
#include <cstdio>

#include "Commands.h"
#include "ExitCodes.h"

std::optional<int> ReadCommandArguments(std::string_view command, const std::vector<std::string>& args,
                                        const std::vector<OptionSpec>& options, const char* usage,
                                        const std::function<void(const ParsedCommandLine&)>& read) {
  try {
    ParsedCommandLine parsed = ParseCommandLine(args, options);
    if (parsed.bHelp) {
      std::fputs(usage, stdout);
      return kExitOk;
    }
    read(parsed);
  } catch (const CCommandLineError& error) {
    return ReportUsageError(command, error.Message());
  }
  return std::nullopt;
}
