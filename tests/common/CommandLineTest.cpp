#include "common/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLineTest, SplitsWithoutAShell) {
  const struct {
    const char* line;
    Args expected;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"pon isp", {"pon", "isp"}},
      {"  a \t b  ", {"a", "b"}},
      {"nmcli connection up id 'my isp'", {"nmcli", "connection", "up", "id", "my isp"}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"x\"y z\"w", {"xy zw"}},
      {"'' \"\"", {"", ""}},
      {"'$HOME; rm -rf /' `x`", {"$HOME; rm -rf /", "`x`"}},
      {"\"a \\\"q\\\" \\\\ \\n\"", {"a \"q\" \\ \\n"}},
      {"'a\\b'", {"a\\b"}},
      {"a\\ b c\\'d", {"a b", "c'd"}},
  };
  for (const auto& c : cases) {
    Args args{"stale"};
    EXPECT_TRUE(Common::SplitCommandLine(c.line, args)) << c.line;
    EXPECT_EQ(args, c.expected) << c.line;
  }
  for (const char* bad : {"a 'b", "a \"b", "a \"b\\\"", "a\\"}) {
    Args args;
    EXPECT_FALSE(Common::SplitCommandLine(bad, args)) << bad;
  }
}

}  // namespace
