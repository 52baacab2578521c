/*
 * Turns a subcommand's arguments into options and positionals in one pass from left to right,
 * checking each option against the specs the command passes in. The first bad argument ends the
 * pass with a CCommandLineError. The command then queries the result: presence and value of an
 * option, required options and the number of positionals are checked only after parsing.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>

bool ParsedCommandLine::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const GivenOption& option) { return option.strName == name; });
}

// An empty result can also come from "--name="; Has tells the two apart.
std::string ParsedCommandLine::Value(std::string_view name) const {
  for (const GivenOption& option : options)
    if (option.strName == name) return option.strValue;
  return {};
}

void ParsedCommandLine::Require(std::string_view name, std::string_view valueName) const {
  if (!Has(name))
    throw CCommandLineError("--" + std::string(name) + " " + std::string(valueName) + " is required");
}

void ParsedCommandLine::LimitPositionals(size_t most) const {
  // The index is zero-based, so positionals[most] is the first one too many: with most 1 and two
  // given, the second is named.
  if (positionals.size() > most) throw CCommandLineError("unexpected argument " + positionals[most]);
}

namespace {

// The result points into 'specs' and is valid only as long as that vector is unchanged.
const OptionSpec* FindSpec(const std::vector<OptionSpec>& specs, std::string_view name) {
  for (const OptionSpec& spec : specs)
    if (spec.strName == name) return &spec;
  return nullptr;
}

std::string UnknownOptionMessage(std::string_view arg) {
  std::string message = "unknown option " + std::string(arg);
  if (arg.starts_with("--pass") || arg.starts_with("--pw"))
    message += " (passwords are read from TARVEX_POP_PASSWORD or asked for, never taken from the command line)";
  return message;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                   const std::vector<OptionSpec>& specs) {
  ParsedCommandLine parsed;
  bool bOptionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (bOptionsEnded || arg == "-" || !arg.starts_with("-")) {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      bOptionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad argument after --help still throws.
      parsed.bHelp = true;
      continue;
    }
    // "-psecret" is how some tools take a password: only its letter is shown.
    if (!arg.starts_with("--")) throw CCommandLineError(UnknownOptionMessage(arg.substr(0, 2)));

    std::string_view body = std::string_view(arg).substr(2);
    std::string_view name = body;
    bool bInlineValue = false;
    std::string value;
    // Only the first "=" splits: "--name=a=b" has the value "a=b". "--name=" counts as an inline
    // value that is empty, not as a missing one.
    if (size_t equals = body.find('='); equals != std::string_view::npos) {
      name = body.substr(0, equals);
      value = std::string(body.substr(equals + 1));
      bInlineValue = true;
    }
    const OptionSpec* spec = FindSpec(specs, name);
    // Only the name is repeated in the message, so whatever followed "=" is not shown.
    if (spec == nullptr) throw CCommandLineError(UnknownOptionMessage("--" + std::string(name)));
    const std::string display = "--" + std::string(name);
    if (spec->bTakesValue) {
      if (!bInlineValue) {
        // "--pop --user u" forgot the host: an option is not taken as a value
        // (a value that begins with "--" can be given as --name=VALUE).
        if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
          throw CCommandLineError(display + ": missing argument");
        // Advancing i keeps the value from being parsed as an argument itself. A value with a
        // single dash, even "-h", is accepted here.
        value = args[++i];
      }
    } else if (bInlineValue) {
      throw CCommandLineError(display + ": takes no argument");
    }
    if (!spec->bRepeatable && parsed.Has(name))
      throw CCommandLineError(display + ": given more than once");
    parsed.options.push_back({std::string(name), std::move(value)});
  }
  return parsed;
}

int ParseMessageNumber(std::string_view option, std::string_view text) {
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars takes no leading space or "+" and stops at the first non-digit, so "12x" fails on
  // the end check, "2147483648" on the error and "0" or "-1" on the range.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1)
    throw CCommandLineError(std::string(option) + ": not a message number (1 or more): " +
                            std::string(text));
  return number;
}
