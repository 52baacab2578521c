// Parsing of a subcommand's arguments: "--name VALUE", "--name=VALUE", flags,
// positional arguments and "--" to end the options. Every error names the
// argument it is about.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct OptionSpec {
  std::string_view strName;  // without the leading "--"
  bool bTakesValue = false;
  bool bRepeatable = false;  // otherwise a second occurrence is an error
};

// One option as given, in command-line order.
struct GivenOption {
  std::string strName;
  std::string strValue;  // empty for flags
};

struct ParsedCommandLine {
  std::vector<GivenOption> options;
  std::vector<std::string> positionals;
  bool bHelp = false;  // "--help" or "-h" was given

  bool Has(std::string_view name) const;
  // The value of a single-use option; empty when it was not given.
  std::string Value(std::string_view name) const;

  // Throws CCommandLineError "--NAME VALUENAME is required" unless the option
  // was given.
  void Require(std::string_view name, std::string_view valueName) const;
  // Throws CCommandLineError "unexpected argument X" for the first positional
  // argument beyond the 'most' a command takes.
  void LimitPositionals(size_t most) const;
};

class CCommandLineError {
 public:
  explicit CCommandLineError(std::string message) : m_strMessage(std::move(message)) {}
  const std::string& Message() const { return m_strMessage; }

 private:
  std::string m_strMessage;
};

// Throws CCommandLineError for an unknown option, a missing value, a value
// given to a flag, or a repeated single-use option.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                   const std::vector<OptionSpec>& specs);

// A message number for --text, --save and --delete: a decimal from 1 to
// 2147483647. Throws CCommandLineError naming the option.
int ParseMessageNumber(std::string_view option, std::string_view text);
