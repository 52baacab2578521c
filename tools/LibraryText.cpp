/*
 * Turns command-line text, addresses and mail bodies into CP932, and reads or checks the files
 * named there. Trouble is reported by throwing CCommandLineError with the argument's name in
 * front, so callers have no return value to test. ReadBodyFile hands on a body's bytes unchanged;
 * the NUL check and the line ends are the work of ToLibraryBody, which settles both before
 * ToLibraryText converts the result.
 */
#include "LibraryText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Charset.h"
#include "CommandLine.h"
#include "common/ServerAddress.h"

std::string ToLibraryText(std::string_view argument, std::string_view utf8) {
  std::string cp932, problem;
  if (!Utf8ToCp932(utf8, cp932, problem)) throw CCommandLineError(std::string(argument) + ": " + problem);
  return cp932;
}

std::string ToLibraryAddress(std::string_view argument, std::string_view utf8) {
  std::string cp932, problem;
  if (Utf8ToCp932(utf8, cp932, problem)) return cp932;
  const std::string shown = Common::ServerAddressForDisplay(utf8);
  // The address is tried again with its password masked. If that converts, the refused character
  // was in the password and a fixed sentence replaces the details; if not, 'problem' now describes
  // the masked text.
  if (shown != utf8 && Utf8ToCp932(shown, cp932, problem))
    problem = "a character of the password in the address cannot be represented in Shift_JIS";
  throw CCommandLineError(std::string(argument) + ": " + problem);
}

std::string ToLibraryBody(std::string_view argument, std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos)
    throw CCommandLineError(std::string(argument) + ": the body holds a NUL byte, which a mail text cannot carry");
  std::string crlf;
  crlf.reserve(utf8.size() + utf8.size() / 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    char c = utf8[i];
    if (c == '\r') {
      crlf += "\r\n";
      // A CR LF pair is one line end: "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n" before the final
      // cut.
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      crlf += "\r\n";
    } else {
      crlf += c;
    }
  }
  // The mail's end ("\r\n.\r\n") supplies the last line's CR LF itself; a
  // text that kept its own would come back with an empty line added.
  if (crlf.ends_with("\r\n")) crlf.resize(crlf.size() - 2);
  return ToLibraryText(argument, crlf);
}

std::string ReadBodyFile(std::string_view argument, const std::string& path) {
  // Standard input is duplicated so that the close below leaves descriptor 0 open.
  int fd = path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  auto fail = [&](int error) {
    throw CCommandLineError(std::string(argument) + ": cannot read " + path + ": " + std::strerror(error));
  };
  if (fd < 0) fail(errno);
  std::string content;
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the read error is kept first; fail throws and does not return.
      int error = errno;
      close(fd);
      fail(error);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

void CheckReadableFile(std::string_view argument, const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0)
    throw CCommandLineError(std::string(argument) + ": " + path + ": " + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw CCommandLineError(std::string(argument) + ": " + path + ": not a regular file");
  if (access(path.c_str(), R_OK) != 0)
    throw CCommandLineError(std::string(argument) + ": " + path + ": " + std::strerror(errno));
}
