// The command line of the tools: positional arguments, options with a value ("--name=V" or
// "--name V"), switches, --help/-h and "--" ending the options. Every tool reads its command
// line here and nowhere else.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kalvoset/base/result.h"

namespace kalvoset {

// What a tool takes besides its positional arguments.
struct OptionSpec {
  std::vector<std::string> with_value;  // "--height"
  std::vector<std::string> switches;    // "--psf1"
};

struct ToolCommandLine {
  std::string command;
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a switch)
  bool help = false;

  // The value of the option given last under that name.
  std::optional<std::string> value(const std::string& name) const;
  bool has(const std::string& name) const { return value(name).has_value(); }
};

// Splits args (args[0] is the tool's name); the error is the message for usage_failure.
Result<ToolCommandLine> parse_tool_command_line(const std::vector<std::string>& args,
                                                const OptionSpec& spec);

// Writes "kalvoset COMMAND: TEXT" as the one-line failure message; gives status 1.
int failure(std::ostream& err, const std::string& command, const std::string& text);
// The same for a wrong command line, pointing to --help.
int usage_failure(std::ostream& err, const std::string& command, const std::string& text);

}  // namespace kalvoset
