// The subcommands of the tarvex program. Each takes the arguments after
// its name and returns the exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

int RunReceive(const std::vector<std::string>& args);
int RunSend(const std::vector<std::string>& args);
int RunSendFile(const std::vector<std::string>& args);

// Shared by the subcommands: "tarvex CMD: MESSAGE" and a hint, on stderr;
// returns kExitUsage.
int ReportUsageError(std::string_view command, const std::string& message);
