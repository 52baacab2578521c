// tarvex send: one sending job, ConnectSmtpServer, SendSmtpMail,
// DisConnectSmtpServer.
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
#include "ProgressBar.h"
#include "StatusPrinter.h"
#include "TarvexLibrary.h"

namespace {

// Takes one mail from command line to exit status. RunSend checks the options and converts the
// texts for the library before loading it, so a bad argument ends the run before any connection is
// made. It then hands over the login, connects, sends and disconnects, with a status printer and a
// progress bar sharing stderr during those calls. bOk carries the result of connecting and sending
// to the exit status.
const char kUsage[] =
    "Usage: tarvex send --smtp HOST[:PORT] [--smtp-user USER] --from ADDRESS --to ADDRESS --subject TEXT\n"
    "                   [--body TEXT | --body-file FILE] [--attach FILE] [--dial] [--quiet]\n"
    "\n"
    "Sends one text mail in ISO-2022-JP, with at most one attached file.\n"
    "\n"
    "  --smtp HOST[:PORT]  SMTP server: host, host:port, [IPv6]:port\n"
    "                      (without a port, the smtp service's port or 25);\n"
    "                      smtps://HOST[:PORT] for TLS (465),\n"
    "                      smtp+starttls://HOST[:PORT] for STARTTLS (587)\n"
    "  --smtp-user USER    log in as USER (only over TLS); the password is\n"
    "                      taken from TARVEX_SMTP_PASSWORD or asked for\n"
    "  --oauth2-token-command CMD\n"
    "                      log in with an OAuth 2.0 access token that CMD prints\n"
    "                      (run without a shell) instead of a password\n"
    "  --from ADDRESS      sender\n"
    "  --to ADDRESS        recipient\n"
    "  --subject TEXT      subject\n"
    "  --body TEXT         the mail text\n"
    "  --body-file FILE    the mail text from a UTF-8 file (\"-\": standard input)\n"
    "  --attach FILE       a file to attach\n"
    "  --dial              dial the first phone-book entry first, hang up at the end\n"
    "  --quiet             no progress bar (shown on a terminal for transfers\n"
    "                      that take longer than a second)\n"
    "  -h, --help          show this help\n"
    "\n"
    "Texts are UTF-8 and go to the library as Shift_JIS; a text holding a\n"
    "character that Shift_JIS cannot represent is refused before anything is\n"
    "sent. File names are passed as they are. Status lines go to stderr.\n"
    "Exit status: 0 sent, 1 the library reported a failure, 2 bad arguments,\n"
    "3 the library cannot be loaded.\n";

}  // namespace

int RunSend(const std::vector<std::string>& args) {
  // The first flag of an entry is true for an option that takes a value and false for a bare
  // switch such as --dial.
  static const std::vector<OptionSpec> kOptions = {
      {"smtp", true, false},      {"from", true, false},   {"to", true, false}, {"subject", true, false},
      {"body", true, false},      {"body-file", true, false}, {"attach", true, false}, {"dial", false, false},
      {"quiet", false, false},    {"smtp-user", true, false}, {"oauth2-token-command", true, false},
  };
  MailArguments mail;
  std::string body, attachment;
  bool bDial = false;
  bool bQuiet = false;
  // Passed to ReadCommandArguments and fills the locals above by reference, so they may be used
  // only when that call gives no exit status.
  const auto takeArguments = [&](const ParsedCommandLine& parsed) {
    parsed.LimitPositionals(0);
    RequireMailArguments(parsed);
    if (parsed.Has("body") && parsed.Has("body-file"))
      throw CCommandLineError("--body and --body-file: give only one of them");

    mail = ToLibraryMailArguments(parsed);
    // With neither --body nor --body-file, body stays empty and is sent like that. Both together
    // were refused above, so the second branch never overwrites the first.
    if (parsed.Has("body")) body = ToLibraryBody("--body", parsed.Value("body"));
    if (parsed.Has("body-file"))
      body = ToLibraryBody("--body-file", ReadBodyFile("--body-file", parsed.Value("body-file")));
    if (parsed.Has("attach")) {
      attachment = parsed.Value("attach");
      CheckReadableFile("--attach", attachment);
    }
    bDial = parsed.Has("dial");
    bQuiet = parsed.Has("quiet");
  };
  if (std::optional<int> exitCode = ReadCommandArguments("send", args, kOptions, kUsage, takeArguments))
    return *exitCode;

  CTarvexLibrary library;
  if (!LoadTarvexLibraryFor("send", library)) return kExitNoLibrary;

  std::string loginError;
  // Must come before connectSmtpServer, which takes only the dial flag and the host and so has no
  // argument for a login.
  if (!SetSmtpLogin(library, mail, loginError)) return ReportUsageError("send", loginError);

  CStatusPrinter printer;
  CProgressBar bar(stderr, !bQuiet);
  // Set before either listener is registered, so that even the first status line can take the bar
  // off its line.
  printer.SetProgressBar(&bar);
  printer.Attach(library);
  bar.Attach(library);
  // Only a return of 1 counts as success, here and for sendSmtpMail. When connecting fails, the
  // send is skipped but the disconnect still runs.
  bool bOk = library.connectSmtpServer(bDial ? 1 : 0, mail.strSmtpHost.c_str()) == 1;
  if (!bOk) {
    std::fprintf(stderr, "tarvex send: cannot connect to %s\n", AddressForDisplay(mail.strSmtpHost).c_str());
  } else if (library.sendSmtpMail(mail.strSender.c_str(), mail.strRecipient.c_str(), mail.strSubject.c_str(),
                                  body.c_str(), attachment.c_str()) == 1) {
    std::printf("sent to %s\n", TextForDisplay(mail.strRecipient).c_str());
    // stdout may be buffered when it is not a terminal; flushing lets the confirmation out before
    // the disconnect starts.
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "tarvex send: the mail was not accepted\n");
    bOk = false;
  }
  // Called whatever happened before: it logs out and closes the window.
  library.disConnectSmtpServer();
  // Detached after the disconnect, so that its status lines are still shown, and before both local
  // objects go out of scope.
  bar.Detach(library);
  printer.Detach(library);
  return bOk ? kExitOk : kExitMailFailed;
}
