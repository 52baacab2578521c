// tarvex: a command-line host for libtarvex. It loads the library like any
// host and speaks UTF-8 to the terminal while the library speaks Shift_JIS.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "ExitCodes.h"

#ifndef TARVEX_VERSION
// Used only when the build does not define the version, so that --version still prints something.
#define TARVEX_VERSION "unknown"
#endif

namespace {

// Printed whole by main, on stdout when help was asked for and on stderr when no command was
// given.
const char kUsage[] =
    "Usage: tarvex COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  receive    log in to a POP3 mailbox; count, list, print, save and delete messages\n"
    "  send       send a text mail with an optional attachment through SMTP\n"
    "  send-file  send a file as a mail, optionally with POP before SMTP\n"
    "\n"
    "'tarvex COMMAND --help' describes a command.\n"
    "Environment: TARVEX_POP_PASSWORD (the POP3 password), TARVEX_HOME (where\n"
    "MAILLOG, MAIL and MAIL_TEMP go), TARVEX_LIBRARY (the libtarvex.so to load),\n"
    "TARVEX_WINDOW=none (no progress window even when a display is available),\n"
    "TARVEX_SMTP_PASSWORD (the password for --smtp-user), TARVEX_CA_FILE (a CA\n"
    "file trusted besides the system's, for TLS addresses).\n";

}  // namespace

// Picks the subcommand by the first argument and returns its exit status. Help that was asked for
// ends with kExitOk, while a missing or unknown command ends with kExitUsage.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string command = args.front();
  // The name is removed so that a subcommand sees only its own arguments. In "tarvex send --help"
  // the command is "send", so the help option reaches RunSend instead of the test below.
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("tarvex %s\n", TARVEX_VERSION);
    return kExitOk;
  }
  if (command == "receive") return RunReceive(args);
  if (command == "send") return RunSend(args);
  if (command == "send-file") return RunSendFile(args);
  std::fprintf(stderr, "tarvex: unknown command %s\nTry 'tarvex --help'.\n", command.c_str());
  return kExitUsage;
}
