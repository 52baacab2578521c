// tarvex send-file: one SendSMTPMailFile call, optionally with POP before SMTP.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "DisplayText.h"
#include "ExitCodes.h"
#include "LibraryText.h"
#include "MailArguments.h"
#include "Password.h"
#include "ProgressBar.h"
#include "StatusPrinter.h"
#include "TarvexLibrary.h"

namespace {

// Sends an existing file through a single library call that covers connecting, the optional POP3
// login and sending, so there is no separate disconnect step. RunSendFile checks the arguments,
// loads the library, obtains the POP3 password if one is needed, sets the SMTP login and then
// makes that call with the listeners attached. An empty popHost stands for "no POP3 login"
// throughout. The password lives in a local string that is wiped once the call has returned.
const char kUsage[] =
    "Usage: tarvex send-file --smtp HOST[:PORT] [--smtp-user USER] --from ADDRESS --to ADDRESS --subject TEXT\n"
    "                        [--pop HOST[:PORT] --user USER] [--dial] [--quiet] FILE\n"
    "\n"
    "Sends FILE as a mail of its own (the file is the whole body, in base64).\n"
    "With --pop, logs in to that POP3 server first (POP before SMTP).\n"
    "\n"
    "  --smtp HOST[:PORT]  SMTP server (without a port, the smtp service's port or 25);\n"
    "                      smtps://HOST[:PORT] for TLS (465),\n"
    "                      smtp+starttls://HOST[:PORT] for STARTTLS (587)\n"
    "  --smtp-user USER    log in as USER (only over TLS); the password is\n"
    "                      taken from TARVEX_SMTP_PASSWORD or asked for\n"
    "  --oauth2-token-command CMD\n"
    "                      log in with an OAuth 2.0 access token that CMD prints\n"
    "                      (run without a shell) instead of a password\n"
    "  --from ADDRESS      sender\n"
    "  --to ADDRESS        recipient\n"
    "  --subject TEXT      subject (sent as Shift_JIS bytes, not encoded)\n"
    "  --pop HOST[:PORT]   POP3 server to log in to first (port 110 if none;\n"
    "                      pop3s:// and pop3+starttls:// as for receive)\n"
    "  --user USER         its user name (needed with --pop)\n"
    "  --dial              dial the first phone-book entry first, hang up at the end\n"
    "  --quiet             no progress bar (shown on a terminal for transfers\n"
    "                      that take longer than a second)\n"
    "  -h, --help          show this help\n"
    "\n"
    "With --pop the password is taken from TARVEX_POP_PASSWORD, or asked for on\n"
    "the terminal. Texts are UTF-8 and go to the library as Shift_JIS; a text\n"
    "that Shift_JIS cannot represent is refused before anything is sent.\n"
    "Exit status: 0 sent, 1 the library reported a failure, 2 bad arguments,\n"
    "3 the library cannot be loaded.\n";

}  // namespace

int RunSendFile(const std::vector<std::string>& args) {
  static const std::vector<OptionSpec> kOptions = {
      {"smtp", true, false}, {"from", true, false}, {"to", true, false}, {"subject", true, false},
      {"pop", true, false},  {"user", true, false}, {"dial", false, false},
      {"quiet", false, false}, {"smtp-user", true, false}, {"oauth2-token-command", true, false},
  };
  MailArguments mail;
  std::string popHost, popUser, path;
  bool bDial = false;
  bool bQuiet = false;
  // The order of the checks decides which message the user sees: missing mail options come first,
  // then an unpaired --pop or --user, then the file.
  const auto takeArguments = [&](const ParsedCommandLine& parsed) {
    RequireMailArguments(parsed);
    // The two options are valid only as a pair. With --user alone the test is false != true, and
    // the message asks for --pop.
    if (parsed.Has("pop") != parsed.Has("user"))
      throw CCommandLineError(parsed.Has("pop") ? "--pop needs --user USER" : "--user needs --pop HOST[:PORT]");
    // Tested before positionals[0] is read below. LimitPositionals sets only the upper bound, so
    // it cannot stand in for this check.
    if (parsed.positionals.empty()) throw CCommandLineError("FILE, the file to send, is missing");
    parsed.LimitPositionals(1);

    mail = ToLibraryMailArguments(parsed);
    // Without --pop and --user these two are converted from the values of absent options; popHost
    // is then what the password step below tests.
    popHost = ToLibraryAddress("--pop", parsed.Value("pop"));
    popUser = ToLibraryText("--user", parsed.Value("user"));
    path = parsed.positionals[0];
    // Checked while arguments are still being read, so an unreadable file is reported before a
    // password is asked for or a server contacted.
    CheckReadableFile("FILE", path);
    bDial = parsed.Has("dial");
    bQuiet = parsed.Has("quiet");
  };
  if (std::optional<int> exitCode = ReadCommandArguments("send-file", args, kOptions, kUsage, takeArguments))
    return *exitCode;

  CTarvexLibrary library;
  if (!LoadTarvexLibraryFor("send-file", library)) return kExitNoLibrary;

  std::string password, error;
  // With a token both logins take it: no POP3 password is asked for.
  if (!popHost.empty() && mail.strTokenCommand.empty() && !ObtainLibraryPopPassword(popUser, popHost, password, error))
    return ReportUsageError("send-file", error);

  std::string loginError;
  if (!SetSmtpLogin(library, mail, loginError)) {
    // This return skips the wipe after the send, so the POP3 password obtained above has to be
    // cleared here.
    WipeSecret(password);
    return ReportUsageError("send-file", loginError);
  }

  CStatusPrinter printer;
  CProgressBar bar(stderr, !bQuiet);
  printer.SetProgressBar(&bar);
  printer.Attach(library);
  bar.Attach(library);
  // The POP3 host, user and password stand between the recipient and the subject. They are all
  // plain strings, so the compiler would not notice two of them swapped.
  bool bOk = library.sendSmtpMailFile(bDial ? 1 : 0, mail.strSmtpHost.c_str(), mail.strSender.c_str(),
                                      mail.strRecipient.c_str(), popHost.c_str(), popUser.c_str(), password.c_str(),
                                      mail.strSubject.c_str(), path.c_str()) == 1;
  // Has to follow the send, which reads the password through c_str(); wiping it earlier would pass
  // on a cleared string.
  WipeSecret(password);
  bar.Detach(library);
  printer.Detach(library);
  // The outcome is printed after both listeners are detached, so it follows the status lines of
  // the call. Success goes to stdout, failure to stderr.
  if (bOk) {
    std::printf("sent %s to %s\n", PathForDisplay(path).c_str(), TextForDisplay(mail.strRecipient).c_str());
  } else {
    std::fprintf(stderr, "tarvex send-file: the file was not sent\n");
  }
  return bOk ? kExitOk : kExitMailFailed;
}
