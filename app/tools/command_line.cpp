// Reading a command line with CLI11 and writing its --help text.
#include "tools/command_line.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>

#include "kalvoset/base/escape.h"
#include "tools/cli11.h"

namespace kalvoset {

namespace {

// The longest line of a help text, and the column where the options' texts start.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpColumn = 25;

// Stands for the empty value of "--name=", which CLI11 would otherwise take as a missing
// value (and then read the next argument as the value).
const std::string kEmptyValue("\x01kalvoset-empty\x01");

// The names of "--colour,--color".
std::vector<std::string> split_names(const std::string& names) {
  std::vector<std::string> out;
  std::stringstream in(names);
  std::string name;
  while (std::getline(in, name, ',')) out.push_back(name);
  return out;
}

// text's lines (at its newlines), each cut into lines of at most width - indent characters
// at blanks, the first starting at column first_column and the others at indent.
void wrap_into(std::string& out, const std::string& text, std::size_t first_column,
               std::size_t indent) {
  std::stringstream lines(text);
  std::string line;
  std::size_t column = first_column;
  bool first_line = true;
  while (std::getline(lines, line)) {
    if (!first_line) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    }
    first_line = false;
    // A line that starts with a blank is kept as it is written (a table).
    if (!line.empty() && line[0] == ' ') {
      out += line;
      column += line.size();
      continue;
    }
    std::stringstream words(line);
    std::string word;
    bool line_start = true;
    while (words >> word) {
      if (!line_start && column + 1 + word.size() > kHelpWidth) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
        line_start = true;
      }
      if (!line_start) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      line_start = false;
    }
  }
  out += "\n";
}

}  // namespace

ValueCheck one_of(std::vector<std::string> words) {
  return [words = std::move(words)](const std::string& value) -> std::string {
    if (std::find(words.begin(), words.end(), value) != words.end()) return {};
    std::string expected;
    for (std::size_t i = 0; i < words.size(); ++i) {
      expected += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    }
    return "takes " + expected + ", not '" + value + "'";
  };
}

struct CommandLine::Option {
  std::vector<std::string> names;  // the first is the one the help shows
  std::string value_name;          // empty for a flag
  std::string help;
  Spelled spelled = Spelled::WithBlank;
  std::optional<std::string>* value = nullptr;
  std::vector<ValueCheck> checks;
  bool empty_allowed = false;
};

CommandLine::CommandLine(std::string command, std::string about, std::string footer)
    : command_(std::move(command)),
      about_(std::move(about)),
      footer_(std::move(footer)),
      app_(std::make_unique<CLI::App>()) {
  app_->set_help_flag();  // the help is the program's own, below
  app_->allow_extras();   // unknown options are told here, by their name
  app_->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app_->add_flag("-h,--help", help_);
  help_option_ = std::make_unique<Option>();
  help_option_->names = {"--help", "-h"};
  help_option_->help = "this text";
}

CommandLine::~CommandLine() = default;

void CommandLine::usage(std::vector<std::string> forms) {
  forms_ = std::move(forms);
}

CommandLine::Declared& CommandLine::Declared::accept(ValueCheck check) {
  owner_->options_[index_].checks.push_back(std::move(check));
  return *this;
}

CommandLine::Declared& CommandLine::Declared::empty_allowed() {
  owner_->options_[index_].empty_allowed = true;
  return *this;
}

CommandLine::Declared CommandLine::value(const std::string& names,
                                         std::optional<std::string>* target,
                                         const std::string& value_name, const std::string& help,
                                         Spelled spelled) {
  Option option;
  option.names = split_names(names);
  option.value_name = value_name;
  option.help = help;
  option.spelled = spelled;
  option.value = target;
  app_->add_option(names, *target);
  options_.push_back(std::move(option));
  return Declared(options_.size() - 1, this);
}

void CommandLine::flag(const std::string& names, bool* target, const std::string& help) {
  Option option;
  option.names = split_names(names);
  option.help = help;
  app_->add_flag(names, *target);
  options_.push_back(std::move(option));
}

void CommandLine::positionals(std::vector<std::string>* target) {
  app_->add_option("arguments", *target);
}

std::string CommandLine::shown_name(const Option& option) const {
  if (option.value_name.empty()) return option.names.front();
  return option.names.front() + (option.spelled == Spelled::WithEquals ? "=" : " ") +
         option.value_name;
}

Result<CommandLine::Outcome> CommandLine::parse(const std::vector<std::string>& args) {
  auto declared = [&](const std::string& name) -> const Option* {
    auto named = [&](const Option& o) {
      return std::find(o.names.begin(), o.names.end(), name) != o.names.end();
    };
    for (const Option& o : options_) {
      if (named(o)) return &o;
    }
    return named(*help_option_) ? help_option_.get() : nullptr;
  };
  auto needs_value = [](const Option& o) {
    return "option " + o.names.front() + " needs a value (" + o.value_name + ")";
  };
  // "--name=" is an empty value, "--flag=V" a value where none goes.
  std::vector<std::string> reversed;
  bool options_done = false;
  for (const std::string& arg : args) {
    std::string given = arg;
    const std::size_t eq = arg.find('=');
    if (!options_done && arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      if (const Option* o = declared(arg.substr(0, eq))) {
        if (o->value_name.empty()) return fail("option " + o->names.front() + " takes no value");
        if (eq + 1 == arg.size()) given += kEmptyValue;
      }
    }
    if (arg == "--") options_done = true;
    reversed.push_back(std::move(given));
  }
  std::reverse(reversed.begin(), reversed.end());
  try {
    app_->parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--height: 1 required ... missing": the option given last with nothing after it.
    const std::string what = e.what();
    const Option* o = declared(what.substr(0, what.find(':')));
    if (o) return fail(needs_value(*o));
    return fail(what);
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }
  for (const std::string& extra : app_->remaining()) {
    if (extra != "--") return fail("unknown option '" + extra + "'");
  }
  for (const Option& o : options_) {
    if (o.value == nullptr || !o.value->has_value()) continue;
    std::string& v = **o.value;
    if (v == kEmptyValue) v.clear();
    if (v.empty() && !o.empty_allowed) return fail(needs_value(o));
    for (const ValueCheck& check : o.checks) {
      if (const std::string wrong = check(v); !wrong.empty()) {
        return fail(o.names.front() + " " + wrong);
      }
    }
  }
  return help_ ? Outcome::Help : Outcome::Run;
}

std::string CommandLine::usage_text() const {
  const std::string program = command_.empty() ? "kalvoset" : "kalvoset " + command_;
  std::string out;
  for (std::size_t f = 0; f < forms_.size(); ++f) {
    // Every "--name" of the form shown as its option is spelled.
    std::string form;
    const std::string& text = forms_[f];
    for (std::size_t i = 0; i < text.size();) {
      if (text.compare(i, 2, "--") == 0) {
        std::size_t end = i + 2;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
          ++end;
        }
        const std::string name = text.substr(i, end - i);
        const auto found = std::find_if(options_.begin(), options_.end(),
                                        [&](const Option& o) { return o.names.front() == name; });
        form += found != options_.end() ? shown_name(*found) : name;
        i = end;
      } else {
        form += text[i++];
      }
    }
    const std::string lead = (f == 0 ? "usage: " : "       ") + program + " ";
    // A form with a column of its own (two blanks) is kept on its line as it is.
    if (form.find("  ") != std::string::npos) {
      out += lead + form + "\n";
    } else {
      out += lead;
      wrap_into(out, form, lead.size(), lead.size());
    }
  }
  return out;
}

std::string CommandLine::help() const {
  std::string out = usage_text();
  if (!about_.empty()) wrap_into(out, about_, 0, 0);
  std::vector<const Option*> entries;
  for (const Option& o : options_) entries.push_back(&o);
  entries.push_back(help_option_.get());
  for (const Option* o : entries) {
    const std::string name = "  " + shown_name(*o);
    out += name;
    if (name.size() + 2 <= kHelpColumn) {
      out += std::string(kHelpColumn - name.size(), ' ');
    } else {
      out += "\n" + std::string(kHelpColumn, ' ');
    }
    wrap_into(out, o->help, kHelpColumn, kHelpColumn);
  }
  if (!footer_.empty()) wrap_into(out, footer_, 0, 0);
  return out;
}

std::optional<int> CommandLine::parse_command(const std::vector<std::string>& args,
                                              std::ostream& out, std::ostream& err) {
  const Result<Outcome> parsed =
      parse(args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end()));
  if (!parsed) return wrong(err, parsed.error().message);
  if (*parsed == Outcome::Help) {
    out << help();
    return 0;
  }
  return std::nullopt;
}

int CommandLine::wrong(std::ostream& err, const std::string& text) const {
  const std::string program = command_.empty() ? "kalvoset" : "kalvoset " + command_;
  err << program << ": " << escape_for_terminal(text) << " (see " << program << " --help)\n";
  return kWrongCommandLine;
}

// The names in a message come from outside: escaped, so that no byte of theirs reaches the
// terminal as a control.
std::string failure_line(const std::string& command, const std::string& text) {
  return "kalvoset " + command + ": " + escape_for_terminal(text) + "\n";
}

int failure(std::ostream& err, const std::string& command, const std::string& text) {
  err << failure_line(command, text);
  return 1;
}

}  // namespace kalvoset
