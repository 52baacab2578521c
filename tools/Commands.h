// The subcommands of the tarvex program. Each takes the arguments after
// its name and returns the exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"

int RunReceive(const std::vector<std::string>& args);
int RunSend(const std::vector<std::string>& args);
int RunSendFile(const std::vector<std::string>& args);

// Shared by the subcommands: "tarvex CMD: MESSAGE" and a hint, on stderr;
// returns kExitUsage.
int ReportUsageError(std::string_view command, const std::string& message);

// Parses a subcommand's arguments and hands them to 'read', which checks and
// takes what it needs (throwing CCommandLineError for a bad one). Returns
// the exit status to end with at once: kExitOk once 'usage' is printed for
// --help, or ReportUsageError's for a bad argument; nothing when the command
// goes on.
std::optional<int> ReadCommandArguments(std::string_view command, const std::vector<std::string>& args,
                                        const std::vector<OptionSpec>& options, const char* usage,
                                        const std::function<void(const ParsedCommandLine&)>& read);
