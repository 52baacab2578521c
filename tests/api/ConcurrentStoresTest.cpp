// Several host processes storing the same mails into one base folder at
// once, through the exports against a private Dovecot: no two calls get
// the same path, no file holds another mail's bytes, and a file replaced
// by several jobs at once is one whole version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codec/Base64.h"
#include "support/DovecotServer.h"
#include "support/TempDir.h"
#include "support/TextHelpers.h"

extern char** environ;

namespace {

constexpr int kProcesses = 6;
constexpr int kMails = 25;
constexpr int kRounds = 3;

// Mail k's attachment: its own bytes, of its own length.
std::string Content(int k) {
  std::string bytes = "mail " + std::to_string(k) + "\n";
  for (int i = 0; i < 3000 + k * 37; ++i) bytes.push_back(static_cast<char>((i * 31 + k * 7) & 0xFF));
  return bytes;
}

std::string Base64Body(int k) {
  std::string lines;
  Codec::AppendBase64(lines, Content(k), 76, true);
  return lines;
}

// Every mail has the same subject and the same attachment name.
std::string Mail(int k) {
  return "Subject: report\r\nX-Id: " + std::to_string(k) +
         "\r\nContent-Type: application/octet-stream; name=\"report.bin\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Body(k);
}

// The mail a stored .eml is: its X-Id; -1 when it has none or several.
int IdOf(const std::string& eml) {
  const size_t at = eml.find("\r\nX-Id: ");
  if (at == std::string::npos || eml.find("\r\nX-Id: ", at + 1) != std::string::npos) return -1;
  return std::atoi(eml.c_str() + at + 8);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class ConcurrentStoresTest : public ::testing::Test {
 protected:
  ConcurrentStoresTest() {
    m_server.AddUser("alice", "secret");
    for (int k = 1; k <= kMails; ++k) m_server.Deliver("alice", Mail(k));
  }

  // Runs kProcesses host processes at once, each one job storing every
  // mail with 'mode' ("files" or "file"); what each printed, one
  // "number<TAB>path" a line.
  std::vector<std::string> RunAtOnce(const std::string& home, const char* mode) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string text = *variable;
      if (text.rfind("TARVEX_HOME=", 0) != 0 && text.rfind("TARVEX_WINDOW=", 0) != 0) environment.push_back(text);
    }
    environment.push_back("TARVEX_HOME=" + home);
    environment.push_back("TARVEX_WINDOW=none");
    std::vector<char*> envp;
    for (std::string& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);

    const std::string address = m_server.Address();
    const std::string count = std::to_string(kMails);
    std::vector<std::string> args = {TARVEX_TEST_HOST, TARVEX_SHARED_LIBRARY, "store", address, "alice", "secret",
                                      count, mode};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const std::string output = m_outputs.File("out-" + std::to_string(i));
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
      }
      EXPECT_GT(pid, 0);
      if (pid > 0) children.push_back(pid);
    }
    std::vector<std::string> outputs;
    for (size_t i = 0; i < children.size(); ++i) {
      int status = 0;
      EXPECT_EQ(::waitpid(children[i], &status, 0), children[i]);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host " << i << " status " << status;
      outputs.push_back(ReadFileOrEmpty(m_outputs.File("out-" + std::to_string(i))));
    }
    return outputs;
  }

  CDovecotServer m_server;
  CTempDir m_outputs;
};

// Per call of RecvPopMailFiles: the .eml, then the attachment.
TEST_F(ConcurrentStoresTest, NumberedNamesAreNeverSharedNorReplaced) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CTempDir home;
    const std::vector<std::string> outputs = RunAtOnce(home.Path(), "files");
    std::set<std::string> paths;
    size_t returned = 0;
    for (const std::string& output : outputs) {
      std::map<int, std::vector<std::string>> byNumber;
      std::istringstream lines(output);
      std::string line;
      while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        byNumber[std::atoi(line.c_str())].push_back(line.substr(tab + 1));
      }
      ASSERT_EQ(byNumber.size(), static_cast<size_t>(kMails));
      for (const auto& [number, stored] : byNumber) {
        ASSERT_EQ(stored.size(), 2u) << "mail " << number;
        const int k = IdOf(ReadFileOrEmpty(stored[0]));
        ASSERT_GE(k, 1) << stored[0];
        EXPECT_EQ(ReadFileOrEmpty(stored[1]), Content(k)) << stored[1] << " is not mail " << k << "'s";
        for (const std::string& path : stored) {
          paths.insert(path);
          ++returned;
        }
      }
    }
    EXPECT_EQ(returned, static_cast<size_t>(2 * kProcesses * kMails));
    EXPECT_EQ(paths.size(), returned) << "a path was returned twice";
    // Every returned path is a file of its own, and nothing else is there.
    EXPECT_EQ(FolderEntries(home.Path() + "/MAIL").size(), static_cast<size_t>(kProcesses * kMails));
    EXPECT_EQ(FolderEntries(home.Path() + "/MAIL_TEMP").size(), static_cast<size_t>(kProcesses * kMails));
  }
}

// RecvPopMailFile replaces a file of the same name: whoever is last, the
// file is one mail's whole version, never a mix, and no temporary file
// stays behind.
TEST_F(ConcurrentStoresTest, ReplacedFilesStayWhole) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    CTempDir home;
    const std::vector<std::string> outputs = RunAtOnce(home.Path(), "file");
    for (const std::string& output : outputs) {
      std::istringstream lines(output);
      std::string line;
      int calls = 0;
      while (std::getline(lines, line)) {
        ++calls;
        EXPECT_EQ(line.substr(line.find('\t') + 1), home.Path() + "/MAIL_TEMP/report.bin");
      }
      EXPECT_EQ(calls, kMails);
    }
    EXPECT_EQ(FolderEntries(home.Path() + "/MAIL"), std::vector<std::string>{"report.eml"});
    EXPECT_EQ(FolderEntries(home.Path() + "/MAIL_TEMP"), std::vector<std::string>{"report.bin"});
    const std::string eml = ReadFileOrEmpty(home.Path() + "/MAIL/report.eml");
    const int k = IdOf(eml);
    ASSERT_GE(k, 1);
    EXPECT_EQ(eml.rfind("+OK", 0), 0u);
    EXPECT_NE(eml.find("\r\n\r\n" + Base64Body(k) + ".\r\n"), std::string::npos);
    EXPECT_TRUE(eml.ends_with("\r\n.\r\n"));
    const std::string attachment = ReadFileOrEmpty(home.Path() + "/MAIL_TEMP/report.bin");
    bool whole = false;
    for (int j = 1; j <= kMails; ++j) whole = whole || attachment == Content(j);
    EXPECT_TRUE(whole) << "the attachment is no mail's whole content (" << attachment.size() << " bytes)";
  }
}

}  // namespace
