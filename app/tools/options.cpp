// Reading the tools' command lines.
#include "tools/options.h"

#include <algorithm>
#include <ostream>

#include "kalvoset/base/escape.h"

namespace kalvoset {

namespace {

// Sorts a tool's arguments into positional ones, options and the help mark in one pass from left
// to right, and writes the one-line failures. The caller's OptionSpec decides whether a name takes
// a value, is a switch or is unknown, and the first bad argument ends the pass. Options are kept
// in the order given, repeats included, and the choice between repeats is left to the lookup.
bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Runs through the whole list, so a later option overrides an earlier one: 14 and then 16 for the
// same name gives 16. A switch gives an empty string, which still differs from nullopt.
std::optional<std::string> ToolCommandLine::value(const std::string& name) const {
  std::optional<std::string> last;
  for (const auto& [n, v] : options) {
    if (n == name) last = v;
  }
  return last;
}

Result<ToolCommandLine> parse_tool_command_line(const std::vector<std::string>& args,
                                                const OptionSpec& spec) {
  ToolCommandLine cl;
  cl.command = args.empty() ? std::string() : args[0];
  bool options_done = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and stays positional.
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      cl.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      cl.help = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    // Without "=", eq is npos and substr takes the whole argument as the name.
    const std::string name = arg.substr(0, eq);
    if (listed(spec.with_value, name)) {
      if (eq != std::string::npos) {
        cl.options.emplace_back(name, arg.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        // The next argument is the value whatever it looks like, even "--", and the loop skips it.
        cl.options.emplace_back(name, args[++i]);
      } else {
        return fail("option " + name + " needs a value");
      }
      if (cl.options.back().second.empty()) return fail("option " + name + " needs a value");
    } else if (eq == std::string::npos && listed(spec.switches, name)) {
      cl.options.emplace_back(name, "");
    } else {
      return fail("unknown option '" + arg + "'");
    }
  }
  return cl;
}

// The names in a message come from outside: escaped, so that no byte of theirs reaches the
// terminal as a control.
int failure(std::ostream& err, const std::string& command, const std::string& text) {
  err << "kalvoset " << command << ": " << escape_for_terminal(text) << "\n";
  return 1;
}

int usage_failure(std::ostream& err, const std::string& command, const std::string& text) {
  err << "kalvoset " << command << ": " << escape_for_terminal(text) << " (see kalvoset " << command
      << " --help)\n";
  return 1;
}

}  // namespace kalvoset
