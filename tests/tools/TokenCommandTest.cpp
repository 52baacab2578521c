// The token command of --oauth2-token-command: run without a shell, its one
// line of output taken, and every other outcome an error that never shows
// what the command printed.
#include "TokenCommand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TokenCommandTest, OneLineOfOutputIsTheToken) {
  const struct {
    const char* command;
    const char* token;
  } cases[] = {
      {"printf ya29.tok", "ya29.tok"},
      {"printf 'ya29.tok\\r\\n'", "ya29.tok"},
      // No shell: its expansions and separators are plain text.
      {"echo $HOME;rm", "$HOME;rm"},
      {"echo 'a b'", "a b"},
  };
  for (const auto& c : cases) {
    std::string token, error;
    EXPECT_TRUE(ObtainTokenFromCommand(c.command, token, error)) << c.command << ": " << error;
    EXPECT_EQ(token, c.token) << c.command;
  }
}

TEST(TokenCommandTest, NoTokenIsAnErrorWithoutTheOutput) {
  const char* const cases[] = {
      "false",                                   // failed
      "sh -c 'printf secret-marker; exit 3'",    // failed after printing
      "printf ''",                               // nothing
      "printf 'secret-marker\\nsecond'",         // two lines
      "/nonexistent/token-helper",               // cannot start
      "printf 'unclosed",                        // not a command line
      "",
  };
  for (const char* command : cases) {
    std::string token = "stale", error;
    EXPECT_FALSE(ObtainTokenFromCommand(command, token, error)) << command;
    EXPECT_TRUE(token.empty()) << command;
    EXPECT_FALSE(error.empty()) << command;
    EXPECT_EQ(error.find("secret-marker"), std::string::npos) << error;
  }
}

}  // namespace
