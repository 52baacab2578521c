/*
 * Gets a secret from an environment variable or the terminal and converts it to CP932 for the
 * library. ObtainSecret does the asking; the two ObtainLibrary functions add the prompt and pass
 * the typed text to ToLibrarySecret, which wipes it. While the prompt is open, the terminal's old
 * settings sit in two globals, because a signal handler can't be given arguments.
 */
#include "Password.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "CommandLine.h"
#include "DisplayText.h"
#include "LibraryText.h"

namespace {

// The terminal settings to put back when Ctrl-C ends the prompt.
int g_promptTty = -1;
termios g_promptSaved{};

// With the default action back in place, the signal is raised again, so the parent process sees a
// death by that signal and not a normal exit.
void RestoreTerminalAndDie(int signalNumber) {
  if (g_promptTty >= 0) tcsetattr(g_promptTty, TCSAFLUSH, &g_promptSaved);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void WipeSecret(std::string& secret) {
  // explicit_bzero, because a plain memset of text that is dropped right afterwards may be
  // optimised away.
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

namespace {

bool ObtainSecret(const char* variable, const std::string& prompt, std::string& password, std::string& error) {
  const char* fromEnvironment = std::getenv(variable);
  // A variable set to nothing counts as unset and leads to the prompt.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    password = fromEnvironment;
    return true;
  }

  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) {
    error = std::string("no password: ") + variable + " is not set and there is no terminal to ask on";
    return false;
  }
  termios saved{};
  bool bEchoOff = tcgetattr(tty, &saved) == 0;
  if (bEchoOff) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Echoes just the newline, so that output after the Enter key starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    // The globals are filled before the handlers are installed, and the handlers before echo goes
    // off; a Ctrl-C at any point in between finds settings it can restore.
    g_promptTty = tty;
    g_promptSaved = saved;
    std::signal(SIGINT, RestoreTerminalAndDie);
    std::signal(SIGTERM, RestoreTerminalAndDie);
    std::signal(SIGHUP, RestoreTerminalAndDie);
    bEchoOff = tcsetattr(tty, TCSAFLUSH, &quiet) == 0;
  }
  if (write(tty, prompt.data(), prompt.size()) < 0) {
    // The prompt is a courtesy; reading still works without it.
  }

  password.clear();
  bool bOk = true;
  while (true) {
    char c;
    ssize_t n = read(tty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // At the end of input, characters already typed count as the password; none at all is a
      // failure.
      bOk = !password.empty();
      break;
    }
    if (c == '\n' || c == '\r') break;
    password += c;
  }
  // Echo returns before the handlers are dropped, for the same reason in reverse.
  if (bEchoOff) tcsetattr(tty, TCSAFLUSH, &saved);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  g_promptTty = -1;
  close(tty);
  if (!bOk) {
    WipeSecret(password);
    error = "no password was entered";
  }
  return bOk;
}

// The typed (or given) secret made ready for the library.
bool ToLibrarySecret(std::string& typed, std::string& password, std::string& error);

}  // namespace

bool ObtainPopPassword(const std::string& prompt, std::string& password, std::string& error) {
  return ObtainSecret("TARVEX_POP_PASSWORD", prompt, password, error);
}

bool ObtainLibrarySmtpPassword(const std::string& user, const std::string& host, std::string& password,
                               std::string& error) {
  std::string typed;
  if (!ObtainSecret("TARVEX_SMTP_PASSWORD",
                    "SMTP password for " + TextForDisplay(user) + " at " + AddressForDisplay(host) + ": ", typed, error))
    return false;
  return ToLibrarySecret(typed, password, error);
}

bool ObtainLibraryPopPassword(const std::string& user, const std::string& host, std::string& password,
                              std::string& error) {
  std::string typed;
  if (!ObtainPopPassword("POP3 password for " + TextForDisplay(user) + " at " + AddressForDisplay(host) + ": ", typed,
                         error))
    return false;
  return ToLibrarySecret(typed, password, error);
}

namespace {

bool ToLibrarySecret(std::string& typed, std::string& password, std::string& error) {
  try {
    password = ToLibraryText("password", typed);
  } catch (const CCommandLineError&) {
    // The refusal names the character and its place: not of a password.
    WipeSecret(typed);
    error = "password: a character of it cannot be represented in Shift_JIS";
    return false;
  }
  WipeSecret(typed);
  return true;
}

}  // namespace
