// tarvex receive: one receiving job, ConnectPopServer ... DisConnectPopServer.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "DisplayText.h"
#include "EncodedWords.h"
#include "ExitCodes.h"
#include "LibraryText.h"
#include "Password.h"
#include "ProgressBar.h"
#include "StatusPrinter.h"
#include "StoredMessageDefects.h"
#include "TarvexLibrary.h"
#include "TerminalText.h"

namespace {

const char kUsage[] =
    "Usage: tarvex receive --pop HOST[:PORT] --user USER [--dial] [--verbose] [--quiet]\n"
    "                      [--list] [--text N] [--save N] [--delete N]...\n"
    "\n"
    "Logs in to a POP3 mailbox, prints the number of messages, then does the\n"
    "actions in the order given, and logs out. The first action that fails\n"
    "ends the job (nothing after it is done, so a message whose saving failed\n"
    "is not deleted).\n"
    "\n"
    "  --pop HOST[:PORT]  POP3 server: host, host:port, [IPv6]:port (port 110 if none);\n"
    "                     pop3s://HOST[:PORT] for TLS (995),\n"
    "                     pop3+starttls://HOST[:PORT] for STLS (110)\n"
    "  --user USER        mailbox user name\n"
    "  --dial             dial the first phone-book entry first, hang up at the end\n"
    "  --verbose          after each --save, read the stored message file again and\n"
    "                     print one line for each defect found in it (a missing\n"
    "                     closing boundary, a cut-off header or encoding...)\n"
    "  --quiet            no progress bar (shown on a terminal for a message that\n"
    "                     takes longer than a second)\n"
    "  --list             print every message's subject, decoded\n"
    "  --text N           print the text of message N\n"
    "  --save N           store message N in MAIL and the file it carries in\n"
    "                     MAIL_TEMP; print the stored file's path\n"
    "  --delete N         delete message N (the server removes it at the logout)\n"
    "  -h, --help         show this help\n"
    "\n"
    "The password is taken from TARVEX_POP_PASSWORD, or asked for on the terminal.\n"
    "MAILLOG, MAIL and MAIL_TEMP are made in $TARVEX_HOME, or else beside the\n"
    "tarvex executable. Status lines go to stderr, results to stdout.\n"
    "Exit status: 0 done, 1 the library reported a failure, 2 bad arguments,\n"
    "3 the library cannot be loaded.\n";

enum class ActionKind { kList, kText, kSave, kDelete };

struct Action {
  ActionKind kind;
  int nNumber = 0;
  std::string strOption;  // as given, for messages: "--save 2"
};

// The actions that take a message number, by their option.
const std::pair<std::string_view, ActionKind> kNumberedActions[] = {
    {"text", ActionKind::kText}, {"save", ActionKind::kSave}, {"delete", ActionKind::kDelete}};

class CReceiveJob {
 public:
  CReceiveJob(const CTarvexLibrary& library, CStatusPrinter& printer, bool bVerbose)
      : m_library(library), m_printer(printer), m_bVerbose(bVerbose) {}

  bool Count(int& count) {
    m_printer.BeginCall();
    count = m_library.recvPopCount();
    if (count == 0 && m_printer.CallReported("ステータス取得失敗")) return false;
    std::printf("messages: %d\n", count);
    std::fflush(stdout);
    return true;
  }

  bool List(int count) {
    for (int number = 1; number <= count; ++number) {
      m_printer.BeginCall();
      std::string subject = m_library.TakeHostString(m_library.recvPopSubject(number));
      if (subject.empty() && m_printer.CallReported("サブジェクト取得失敗 No." + std::to_string(number)))
        return false;
      std::printf("%d: %s\n", number, EscapeForTerminal(DecodeHeaderForDisplay(subject), false).c_str());
      std::fflush(stdout);
    }
    return true;
  }

  bool Text(int number) {
    m_printer.BeginCall();
    std::string text = m_library.TakeHostString(m_library.recvPopMail(number));
    if (text.empty() && m_printer.CallReported("メール取得失敗 No." + std::to_string(number))) return false;
    std::string shown = EscapeForTerminal(MailTextForDisplay(text), true);
    std::printf("--- No.%d ---\n%s", number, shown.c_str());
    if (!shown.empty() && shown.back() != '\n') std::printf("\n");
    std::fflush(stdout);
    return true;
  }

  bool Save(int number) {
    std::optional<CMailFolderSnapshot> before;
    if (m_bVerbose) before.emplace(StoredMailFolder());
    m_printer.BeginCall();
    std::string path = m_library.TakeHostString(m_library.recvPopMailFile(number));
    if (!path.empty()) {
      std::printf("saved No.%d: %s\n", number, EscapeForTerminal(PathForDisplay(path), false).c_str());
      std::fflush(stdout);
    }
    // The message file is stored before the attachment is looked for, so a
    // save that fails for want of one has still stored it.
    if (before) ShowDefects(number, *before);
    return !path.empty();
  }

  bool Delete(int number) {
    m_printer.BeginCall();
    if (m_library.delPopMail(number) != 1) return false;
    std::printf("deleted No.%d\n", number);
    std::fflush(stdout);
    return true;
  }

 private:
  void ShowDefects(int number, const CMailFolderSnapshot& before) {
    std::vector<std::filesystem::path> written = before.WrittenSince();
    // Saved again within the file time's resolution, the same file can look
    // unchanged: it is the one this number was stored in last time (unless
    // the fetch failed and nothing was stored).
    const auto earlier = m_storedFiles.find(number);
    if (written.empty() && earlier != m_storedFiles.end() &&
        !m_printer.CallReported("メール取得失敗 No." + std::to_string(number))) {
      written.push_back(earlier->second);
    }
    for (const std::filesystem::path& file : written) {
      m_storedFiles[number] = file;
      const auto defects = ReadStoredMessageDefects(file);
      if (!defects) {
        std::fprintf(stderr, "tarvex receive: cannot read the stored message %s\n",
                     PathForDisplay(file.string()).c_str());
        continue;
      }
      for (const LocatedMimeDefect& defect : *defects) std::printf("%s\n", DescribeDefect(number, defect).c_str());
    }
    std::fflush(stdout);
  }

  const CTarvexLibrary& m_library;
  CStatusPrinter& m_printer;
  bool m_bVerbose;
  std::map<int, std::filesystem::path> m_storedFiles;  // --verbose: the file each number was stored in
};

}  // namespace

int RunReceive(const std::vector<std::string>& args) {
  static const std::vector<OptionSpec> kOptions = {
      {"pop", true, false},   {"user", true, false},  {"dial", false, false}, {"verbose", false, false},
      {"quiet", false, false},
      {"list", false, true},  {"text", true, true},   {"save", true, true},   {"delete", true, true},
  };
  std::string host, user;
  std::vector<Action> actions;
  bool bDial = false;
  bool bVerbose = false;
  bool bQuiet = false;
  const auto takeArguments = [&](const ParsedCommandLine& parsed) {
    parsed.LimitPositionals(0);
    parsed.Require("pop", "HOST[:PORT]");
    parsed.Require("user", "USER");
    for (const GivenOption& option : parsed.options) {
      const std::string display = "--" + option.strName;
      if (option.strName == "list") actions.push_back({ActionKind::kList, 0, display});
      for (const auto& [name, kind] : kNumberedActions)
        if (option.strName == name)
          actions.push_back({kind, ParseMessageNumber(display, option.strValue), display + " " + option.strValue});
    }
    host = ToLibraryText("--pop", parsed.Value("pop"));
    user = ToLibraryText("--user", parsed.Value("user"));
    bDial = parsed.Has("dial");
    bVerbose = parsed.Has("verbose");
    bQuiet = parsed.Has("quiet");
  };
  if (std::optional<int> exitCode = ReadCommandArguments("receive", args, kOptions, kUsage, takeArguments))
    return *exitCode;

  CTarvexLibrary library;
  if (!LoadTarvexLibraryFor("receive", library)) return kExitNoLibrary;

  std::string password, error;
  if (!ObtainLibraryPopPassword(user, host, password, error)) return ReportUsageError("receive", error);

  CStatusPrinter printer;
  CProgressBar bar(stderr, !bQuiet);
  printer.SetProgressBar(&bar);
  printer.Attach(library);
  bar.Attach(library);
  bool bOk = library.connectPopServer(bDial ? 1 : 0, host.c_str(), user.c_str(), password.c_str()) == 1;
  WipeSecret(password);
  if (!bOk) std::fprintf(stderr, "tarvex receive: login to %s failed\n", TextForDisplay(host).c_str());

  CReceiveJob job(library, printer, bVerbose);
  int count = 0;
  if (bOk && !job.Count(count)) {
    std::fprintf(stderr, "tarvex receive: the message count could not be read\n");
    bOk = false;
  }
  for (const Action& action : actions) {
    if (!bOk) break;
    switch (action.kind) {
      case ActionKind::kList: bOk = job.List(count); break;
      case ActionKind::kText: bOk = job.Text(action.nNumber); break;
      case ActionKind::kSave: bOk = job.Save(action.nNumber); break;
      case ActionKind::kDelete: bOk = job.Delete(action.nNumber); break;
    }
    if (!bOk) std::fprintf(stderr, "tarvex receive: %s failed\n", action.strOption.c_str());
  }

  // Called whatever happened before: it logs out and closes the window.
  library.disConnectPopServer();
  bar.Detach(library);
  printer.Detach(library);
  return bOk ? kExitOk : kExitMailFailed;
}
