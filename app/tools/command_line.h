// The command line of the editor and of each of its commands, read by CLI11. Every option is
// declared once (its name, how its value is written, what it does, what it accepts), and both
// the reading of the arguments and the --help text come from that declaration.
//
//   CommandLine cl("convert", "Converts a font ...");
//   cl.usage({"IN OUT [--height] [--psf1|--psf2]"});
//   std::optional<std::string> height;
//   cl.value("--height", &height, "14|16", "the height of OUT", Spelled::WithBlank)
//       .accept(one_of({"14", "16"}));
//   std::vector<std::string> files;
//   cl.positionals(&files);
//   if (const std::optional<int> status = cl.parse_command(args, out, err)) return *status;
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kalvoset/base/result.h"

namespace CLI {
class App;
}

namespace kalvoset {

// The exit status of a command line that cannot be run as it is.
constexpr int kWrongCommandLine = 2;

// How the help shows an option's value: "--ui=VALUE" or "--height VALUE". Both are read
// either way.
enum class Spelled { WithEquals, WithBlank };

// What an option's value must be: empty when the value is good, else what is wrong with it
// ("takes 14 or 16, not '15'"); the message is said after the option's name.
using ValueCheck = std::function<std::string(const std::string& value)>;

// A check that takes exactly the given words.
ValueCheck one_of(std::vector<std::string> words);

class CommandLine {
 public:
  enum class Outcome { Run, Help };

  // command: the command's name ("convert"), empty for the editor itself. about: the text
  // under the usage line; footer: the text after the options.
  CommandLine(std::string command, std::string about, std::string footer = {});
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // The forms of the usage line, after "kalvoset COMMAND ". A word "--name" (in brackets or
  // between bars too) is shown as its option is spelled, with its value.
  void usage(std::vector<std::string> forms);

  // The declaration of one option; its value checks are added to it.
  class Declared {
   public:
    // The value must pass check (checked once the whole line is read).
    Declared& accept(ValueCheck check);
    // An empty value ("--keys=") is a value like any other; without this, it is refused.
    Declared& empty_allowed();

   private:
    friend class CommandLine;
    explicit Declared(std::size_t index, CommandLine* owner) : index_(index), owner_(owner) {}
    std::size_t index_;
    CommandLine* owner_;
  };

  // An option with a value, given as "--name=V" or "--name V"; the last one given counts.
  // names: "--ui", or several spellings of one option as "--colour,--color" (the help shows
  // the first).
  Declared value(const std::string& names, std::optional<std::string>* target,
                 const std::string& value_name, const std::string& help, Spelled spelled);
  // An option without a value.
  void flag(const std::string& names, bool* target, const std::string& help);
  // The arguments that are not options, in their order (after "--" every argument is one).
  void positionals(std::vector<std::string>* target);

  // Reads args (the command's name not among them). The error says which argument is wrong
  // and what is expected.
  Result<Outcome> parse(const std::vector<std::string>& args);
  // The same for a command's whole argument list (its name first): a wrong command line is told
  // on err (status 2), --help answered on out (status 0); nothing when the command goes on.
  std::optional<int> parse_command(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err);

  // The --help text: the usage line, the text about the command, one entry per option.
  std::string help() const;
  // Its usage lines alone.
  std::string usage_text() const;

  // Writes "kalvoset COMMAND: TEXT (see kalvoset COMMAND --help)" on err; the status for a
  // wrong command line.
  int wrong(std::ostream& err, const std::string& text) const;

 private:
  struct Option;
  std::string shown_name(const Option& option) const;

  std::string command_, about_, footer_;
  std::vector<std::string> forms_;
  std::vector<Option> options_;
  std::unique_ptr<Option> help_option_;
  bool help_ = false;
  std::unique_ptr<CLI::App> app_;
};

// "kalvoset COMMAND: TEXT\n", the one-line message of a command whose work failed (TEXT
// escaped: its names come from outside).
std::string failure_line(const std::string& command, const std::string& text);

// Writes "kalvoset COMMAND: TEXT" as the one-line message of a command whose work failed;
// gives status 1.
int failure(std::ostream& err, const std::string& command, const std::string& text);

}  // namespace kalvoset
