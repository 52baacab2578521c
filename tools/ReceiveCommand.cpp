// tarvex receive: one receiving job, ConnectPopServer ... DisConnectPopServer.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Charset.h"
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
#include "TokenCommand.h"
#include "TerminalText.h"

namespace {

// An option described here also needs its entry in kOptions in RunReceive, and an action with a
// message number one in kNumberedActions.
const char kUsage[] =
    "Usage: tarvex receive --pop HOST[:PORT] --user USER [--dial] [--verbose] [--quiet]\n"
    "                      [--list] [--text N] [--save N] [--save-all N] [--delete N]...\n"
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
    "  --oauth2-token-command CMD\n"
    "                     log in with an OAuth 2.0 access token that CMD prints\n"
    "                     (run without a shell; only over TLS) instead of a password\n"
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
    "  --save-all N       store message N in MAIL and every file it carries in\n"
    "                     MAIL_TEMP, never over an earlier file; print each path\n"
    "  --delete N         delete message N (the server removes it at the logout)\n"
    "  -h, --help         show this help\n"
    "\n"
    "The password is taken from TARVEX_POP_PASSWORD, or asked for on the terminal.\n"
    "MAILLOG, MAIL and MAIL_TEMP are made in $TARVEX_HOME, or else beside the\n"
    "tarvex executable. Status lines go to stderr, results to stdout.\n"
    "Exit status: 0 done, 1 the library reported a failure, 2 bad arguments,\n"
    "3 the library cannot be loaded.\n";

enum class ActionKind { kList, kText, kSave, kSaveAll, kDelete };

// One step of the job. nNumber stays 0 for kList, which covers the whole mailbox.
struct Action {
  ActionKind kind;
  int nNumber = 0;
  std::string strOption;  // as given, for messages: "--save 2"
};

// The actions that take a message number, by their option.
const std::pair<std::string_view, ActionKind> kNumberedActions[] = {
    {"text", ActionKind::kText},
    {"save", ActionKind::kSave},
    {"save-all", ActionKind::kSaveAll},
    {"delete", ActionKind::kDelete}};

// A text the library gives in code page 932 (the extension functions'
// results), for the terminal: CR LF as LF, then UTF-8.
std::string LibraryTextForDisplay(std::string_view cp932) {
  // Only a CR directly before an LF is dropped, so "a\r\nb" gives "a\nb" and a lone CR is kept.
  // This can be done before the conversion because neither byte occurs as the second half of a
  // CP932 character.
  std::string text;
  text.reserve(cp932.size());
  for (size_t i = 0; i < cp932.size(); ++i) {
    if (cp932[i] == '\r' && i + 1 < cp932.size() && cp932[i + 1] == '\n') continue;
    text += cp932[i];
  }
  return Cp932ToUtf8(text);
}

// A stored path as it is on disk: a component that is not UTF-8 (a name
// from the mail, in Shift_JIS) is written byte by byte as \xNN, so the path
// shown is the path that exists; its readable form follows in brackets.
std::string StoredPathForDisplay(std::string_view path) {
  // Works component by component, so one name in Shift_JIS does not turn the readable directories
  // above it into hex. The bytes 83 65 2E 74 78 74 come out as "\x83e.txt": 65 is printable ASCII
  // and stays a letter.
  std::string exact;
  bool bConverted = false;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view component = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (IsValidUtf8(component)) {
      exact += EscapeForTerminal(component, false);
    } else {
      bConverted = true;
      for (const unsigned char c : component) {
        char hex[5];
        // A backslash is written as \x5c, so that in such a component each backslash shown starts
        // an escape and the bytes can be read back without doubt.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
          exact += static_cast<char>(c);
        } else {
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          exact += hex;
        }
      }
    }
    if (slash == std::string_view::npos) break;
    exact += '/';
    start = slash + 1;
  }
  if (!bConverted) return exact;
  return exact + " [" + EscapeForTerminal(PathForDisplay(path), false) + "]";
}

// The actions of one logged-in session. Each method calls BeginCall before it calls the library,
// so that a later CallReported is about that call alone, prints its results to stdout, and returns
// false to end the job. stdout is flushed each time because it is buffered when it goes to a pipe
// or file, and results would otherwise fall behind the status lines on stderr. The library and the
// printer are held by reference and must outlive the job.
class CReceiveJob {
 public:
  CReceiveJob(const CTarvexLibrary& library, CStatusPrinter& printer, bool bVerbose)
      : m_library(library), m_printer(printer), m_bVerbose(bVerbose) {}

  bool Count(int& count) {
    m_printer.BeginCall();
    count = m_library.recvPopCount();
    // 0 is the answer for an empty mailbox as well as for a failure; only the reported status
    // tells them apart.
    if (count == 0 && m_printer.CallReported("ステータス取得失敗")) return false;
    std::printf("messages: %d\n", count);
    std::fflush(stdout);
    return true;
  }

  bool List(int count) {
    for (int number = 1; number <= count; ++number) {
      m_printer.BeginCall();
      // The newer function returns decoded CP932 text, the older one the raw header. The choice
      // made here must also pick the display function below, or the text would be decoded twice or
      // not at all.
      const bool bDecoded = m_library.recvPopSubjectText != nullptr;
      std::string subject = m_library.TakeHostString(bDecoded ? m_library.recvPopSubjectText(number)
                                                              : m_library.recvPopSubject(number));
      // An empty subject is legitimate, so it ends the listing only together with the failure
      // status for this very number.
      if (subject.empty() && m_printer.CallReported("サブジェクト取得失敗 No." + std::to_string(number)))
        return false;
      const std::string shown = bDecoded ? LibraryTextForDisplay(subject) : DecodeHeaderForDisplay(subject);
      std::printf("%d: %s\n", number, EscapeForTerminal(shown, false).c_str());
      std::fflush(stdout);
    }
    return true;
  }

  bool Text(int number) {
    m_printer.BeginCall();
    const bool bDecoded = m_library.recvPopMailText != nullptr;
    std::string text =
        m_library.TakeHostString(bDecoded ? m_library.recvPopMailText(number) : m_library.recvPopMail(number));
    // As with subjects, an empty text alone is no failure: the header line is then printed with
    // nothing below it.
    if (text.empty() && m_printer.CallReported("メール取得失敗 No." + std::to_string(number))) return false;
    std::string shown = EscapeForTerminal(bDecoded ? LibraryTextForDisplay(text) : MailTextForDisplay(text), true);
    std::printf("--- No.%d ---\n%s", number, shown.c_str());
    // Ends an unfinished last line, so that the next result starts on its own: "a" is printed as
    // "a" and a newline, "a\n" as it is.
    if (!shown.empty() && shown.back() != '\n') std::printf("\n");
    std::fflush(stdout);
    return true;
  }

  bool Save(int number) {
    std::optional<CMailFolderSnapshot> before;
    // The snapshot has to be taken before the library call, since ShowDefects finds the stored
    // file by what has changed in the folder since.
    if (m_bVerbose) before.emplace(StoredMailFolder());
    m_printer.BeginCall();
    std::string path = m_library.TakeHostString(m_library.recvPopMailFile(number));
    if (!path.empty()) {
      std::printf("saved No.%d: %s\n", number, StoredPathForDisplay(path).c_str());
      std::fflush(stdout);
    }
    // The message file is stored before the attachment is looked for, so a
    // save that fails for want of one has still stored it.
    if (before) ShowDefects(number, *before);
    // Defects are only reported; they do not make the save fail, so a --delete after it still
    // runs.
    return !path.empty();
  }

  bool SaveAll(int number) {
    if (m_library.recvPopMailFiles == nullptr) {
      std::fprintf(stderr, "tarvex receive: this libtarvex has no RecvPopMailFiles\n");
      return false;
    }
    m_printer.BeginCall();
    // The library returns the paths in one string, separated by CR LF. A path at the end without a
    // separator is printed too, and a closing CR LF adds no empty entry, since 'start' then equals
    // the size. Whatever was stored is listed even when the action fails in the end.
    const std::string paths = m_library.TakeHostString(m_library.recvPopMailFiles(number));
    size_t start = 0;
    while (start < paths.size()) {
      size_t end = paths.find("\r\n", start);
      if (end == std::string::npos) end = paths.size();
      std::printf("saved No.%d: %s\n", number, StoredPathForDisplay(std::string_view(paths).substr(start, end - start)).c_str());
      start = end + 2;
    }
    std::fflush(stdout);
    // A file that could not be stored fails the action (the mail then
    // stays on the server), also when the others were.
    return !paths.empty() && !m_printer.CallReportedStarting("添付ファイル不完全") &&
           !m_printer.CallReportedStarting("ファイル保存失敗");
  }

  bool Delete(int number) {
    m_printer.BeginCall();
    // Anything but 1 is a failure, and the line that confirms the deletion is then not printed.
    if (m_library.delPopMail(number) != 1) return false;
    std::printf("deleted No.%d\n", number);
    std::fflush(stdout);
    return true;
  }

 private:
  // Has to run before the next BeginCall, because it still asks the printer about the fetch that
  // Save made.
  void ShowDefects(int number, const CMailFolderSnapshot& before) {
    std::vector<std::filesystem::path> written = before.WrittenSince();
    // Saved again within the file time's resolution, the same file can look
    // unchanged: it is the one this number was stored in last time (unless
    // the fetch failed and nothing was stored).
    const auto earlier = m_storedFiles.find(number);
    // For "--save 2 --save 2" done quickly, the second call may find nothing changed; the path
    // remembered from the first is then checked again. After a failed fetch it is not, as that
    // would report an old file as the new result.
    if (written.empty() && earlier != m_storedFiles.end() &&
        !m_printer.CallReported("メール取得失敗 No." + std::to_string(number))) {
      written.push_back(earlier->second);
    }
    for (const std::filesystem::path& file : written) {
      // Remembered before the file is read, so a file that cannot be opened now is still known to
      // a later save of the same number.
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

// Runs in a fixed order: arguments, library, password or token, login, count, actions, logout. Up
// to the login a problem returns at once, because there is no session to close. From the login on,
// failures only clear bOk, so that control still reaches the logout and the two Detach calls at
// the end.
int RunReceive(const std::vector<std::string>& args) {
  // The first flag is true for options that take a value, the second for those that become
  // actions.
  static const std::vector<OptionSpec> kOptions = {
      {"pop", true, false},   {"user", true, false},  {"dial", false, false}, {"verbose", false, false},
      {"quiet", false, false}, {"oauth2-token-command", true, false},
      {"list", false, true},  {"text", true, true},   {"save", true, true},   {"save-all", true, true},
      {"delete", true, true},
  };
  std::string host, user, tokenCommand;
  std::vector<Action> actions;
  bool bDial = false;
  bool bVerbose = false;
  bool bQuiet = false;
  // Fills the variables above from the parsed options. The options are walked in the order given
  // and that order is kept: "--save 2 --delete 2" becomes a kSave and then a kDelete, both with
  // number 2.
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
    // Converted here, before the library is loaded, so text that does not fit CP932 is refused
    // without a connection being made.
    host = ToLibraryAddress("--pop", parsed.Value("pop"));
    user = ToLibraryText("--user", parsed.Value("user"));
    bDial = parsed.Has("dial");
    bVerbose = parsed.Has("verbose");
    bQuiet = parsed.Has("quiet");
    if (parsed.Has("oauth2-token-command")) tokenCommand = parsed.Value("oauth2-token-command");
  };
  if (std::optional<int> exitCode = ReadCommandArguments("receive", args, kOptions, kUsage, takeArguments))
    return *exitCode;

  CTarvexLibrary library;
  if (!LoadTarvexLibraryFor("receive", library)) return kExitNoLibrary;

  std::string password, error;
  // With a token command no password is asked for, and the empty string goes to connectPopServer.
  // The token must be set before that call, which does the login.
  if (!tokenCommand.empty()) {
    if (library.setOAuth2Token == nullptr) return ReportUsageError("receive", "this library cannot log in with a token");
    std::string token;
    if (!ObtainTokenFromCommand(tokenCommand, token, error)) return ReportUsageError("receive", error);
    library.setOAuth2Token(token.c_str());
    WipeSecret(token);
  } else if (!ObtainLibraryPopPassword(user, host, password, error)) {
    return ReportUsageError("receive", error);
  }

  CStatusPrinter printer;
  CProgressBar bar(stderr, !bQuiet);
  // The printer is told of the bar before either is attached, so the first status line can already
  // take the bar off the terminal line.
  printer.SetProgressBar(&bar);
  printer.Attach(library);
  bar.Attach(library);
  bool bOk = library.connectPopServer(bDial ? 1 : 0, host.c_str(), user.c_str(), password.c_str()) == 1;
  // Wiped as soon as the login has been tried, whether it worked or not; nothing later needs it.
  WipeSecret(password);
  if (!bOk) std::fprintf(stderr, "tarvex receive: login to %s failed\n", AddressForDisplay(host).c_str());

  CReceiveJob job(library, printer, bVerbose);
  int count = 0;
  // Not asked after a failed login. The count is read once and serves each --list of the job.
  if (bOk && !job.Count(count)) {
    std::fprintf(stderr, "tarvex receive: the message count could not be read\n");
    bOk = false;
  }
  for (const Action& action : actions) {
    // The first failure stops the rest. With "--save 2 --delete 2", a failed save therefore leaves
    // message 2 on the server.
    if (!bOk) break;
    switch (action.kind) {
      case ActionKind::kList: bOk = job.List(count); break;
      case ActionKind::kText: bOk = job.Text(action.nNumber); break;
      case ActionKind::kSave: bOk = job.Save(action.nNumber); break;
      case ActionKind::kSaveAll: bOk = job.SaveAll(action.nNumber); break;
      case ActionKind::kDelete: bOk = job.Delete(action.nNumber); break;
    }
    if (!bOk) std::fprintf(stderr, "tarvex receive: %s failed\n", action.strOption.c_str());
  }

  // Called whatever happened before: it logs out and closes the window.
  library.disConnectPopServer();
  // Detached only after the logout, so that its status lines are still shown, and before both
  // objects go out of scope.
  bar.Detach(library);
  printer.Detach(library);
  return bOk ? kExitOk : kExitMailFailed;
}
