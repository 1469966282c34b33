// One run of the program from its command line: options, front-end, the editor, dumps.
#include "run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>

#include "demo.h"
#include "kalvoset/base/escape.h"
#include "kalvoset/base/text.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/frontends/frontends.h"
#include "kalvoset/platform/renderer.h"
#include "kalvoset/recovery/store.h"
#include "screens/font_selection_screen.h"
#include "screens/run_state.h"
#include "tools/keytest.h"
#include "tools/tools.h"

namespace kalvoset {

namespace {

constexpr const char* kUsage =
    "usage: kalvoset [options] [FONTFILE]\n"
    "       kalvoset convert|map|render ...   font tools without a screen (each with --help)\n"
    "       kalvoset keytest [options]         shows the code and name of every key pressed\n"
    "  --ui=auto|window|terminal|console|headless\n"
    "                         auto (default): window when a display is reachable and the\n"
    "                         window front-end is built; else the Linux console when standard\n"
    "                         input is a virtual console whose font can be read; else terminal\n"
    "  --keys=SCRIPT          headless: the keys to type\n"
    "  --keys-file=FILE       the same, read from a file\n"
    "  --dump-screen=FILE     headless: write the screen as text when the run ends\n"
    "  --dump-attrs=FILE      headless: write the colour attributes when the run ends\n"
    "  --screenshot=FILE.png  headless or window: the screen as the adapter draws it, when the\n"
    "                         run ends\n"
    "  --dots=8|9             window and screenshots: cell width in pixels (9: as the VGA text\n"
    "                         mode draws it, 720 pixels across)\n"
    "  --graphics=auto|sixel|kitty|off\n"
    "                         terminal: show the adapter's picture where the terminal can\n"
    "                         (auto: ask the terminal which pictures it shows)\n"
    "  --printer=DEST         where printer output goes: file:PATH, or a CUPS queue name;\n"
    "                         default $KALVOSET_PRINTER, else the default CUPS queue\n"
    "  --demo                 start in a demo folder of sample fonts that the program writes\n"
    "  --help, --version\n";

constexpr const char* kKeytestUsage =
    "usage: kalvoset keytest [--ui=auto|window|terminal|console|headless] [--keys=SCRIPT]\n"
    "  Shows, for every key pressed, the key code the editor receives and the key's name as\n"
    "  a key script spells it, until Esc is pressed twice. The lines go to standard output\n"
    "  too when it is not a terminal.\n";

// The longest key script a --keys-file may hold.
constexpr std::size_t kMaxKeyScript = 1 << 20;

enum class Ui { Auto, Window, Terminal, Console, Headless };

struct Options {
  Ui ui = Ui::Auto;
  bool ui_given = false;
  std::optional<std::string> keys;
  std::optional<std::string> keys_file;
  std::string dump_screen, dump_attrs, screenshot;
  int dots = kNarrowDots;  // cell width of the window and the screenshot
  TerminalGraphics graphics = TerminalGraphics::kAuto;  // pictures in the terminal
  std::optional<std::string> printer;
  bool demo = false, help = false, version = false;
  std::string font_file;
};

// The rest of s after prefix, or nothing when s does not start with it.
std::optional<std::string> after_prefix(const std::string& s, const char* prefix) {
  const std::string p = prefix;
  if (s.compare(0, p.size(), p) != 0) return std::nullopt;
  return s.substr(p.size());
}

// The options of a command line, or what is wrong with it.
Result<Options> parse_options(const std::vector<std::string>& args) {
  Options opt;
  bool font_seen = false;
  bool options_done = false;
  for (const std::string& arg : args) {
    std::optional<std::string> value;
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      // The first name is the font file; further ones are ignored.
      if (!font_seen) opt.font_file = arg;
      font_seen = true;
    } else if (arg == "--") {
      options_done = true;
    } else if ((value = after_prefix(arg, "--ui="))) {
      if (*value == "auto") {
        opt.ui = Ui::Auto;
      } else if (*value == "window") {
        opt.ui = Ui::Window;
      } else if (*value == "terminal") {
        opt.ui = Ui::Terminal;
      } else if (*value == "console") {
        opt.ui = Ui::Console;
      } else if (*value == "headless") {
        opt.ui = Ui::Headless;
      } else {
        return fail("unknown front-end '" + *value + "'");
      }
      opt.ui_given = true;
    } else if ((value = after_prefix(arg, "--keys="))) {
      opt.keys = *value;
    } else if ((value = after_prefix(arg, "--keys-file="))) {
      opt.keys_file = *value;
    } else if ((value = after_prefix(arg, "--dump-screen="))) {
      opt.dump_screen = *value;
    } else if ((value = after_prefix(arg, "--dump-attrs="))) {
      opt.dump_attrs = *value;
    } else if ((value = after_prefix(arg, "--screenshot="))) {
      opt.screenshot = *value;
    } else if ((value = after_prefix(arg, "--graphics="))) {
      if (*value == "auto") {
        opt.graphics = TerminalGraphics::kAuto;
      } else if (*value == "sixel") {
        opt.graphics = TerminalGraphics::kSixel;
      } else if (*value == "kitty") {
        opt.graphics = TerminalGraphics::kKitty;
      } else if (*value == "off") {
        opt.graphics = TerminalGraphics::kOff;
      } else {
        return fail("unknown graphics '" + *value + "' (--graphics=auto, sixel, kitty or off)");
      }
    } else if ((value = after_prefix(arg, "--dots="))) {
      if (*value == "8") {
        opt.dots = kNarrowDots;
      } else if (*value == "9") {
        opt.dots = kWideDots;
      } else {
        return fail("unknown cell width '" + *value + "' (--dots=8 or --dots=9)");
      }
    } else if ((value = after_prefix(arg, "--printer="))) {
      opt.printer = *value;
    } else if (arg == "--demo") {
      opt.demo = true;
    } else if (arg == "--help") {
      opt.help = true;
    } else if (arg == "--version") {
      opt.version = true;
    } else {
      return fail("unknown option '" + arg + "'");
    }
    for (const char* needs_value :
         {"--dump-screen=", "--dump-attrs=", "--screenshot=", "--keys-file="}) {
      const std::optional<std::string> rest = after_prefix(arg, needs_value);
      if (rest && rest->empty()) {
        return fail(std::string("option '") + needs_value + "' needs a file name");
      }
    }
  }
  if (opt.keys && opt.keys_file)
    return fail("give the keys with --keys or with --keys-file, not both");
  // A key script is typed by the headless front-end only.
  if ((opt.keys || opt.keys_file) && !opt.ui_given) opt.ui = Ui::Headless;
  if ((opt.keys || opt.keys_file) && opt.ui != Ui::Headless) {
    return fail("a key script needs --ui=headless");
  }
  return opt;
}

using GetEnv = std::function<std::optional<std::string>(const std::string&)>;

// The environment as the run sees it: the given variables, else the process's own.
GetEnv environment_of(const RunEnv& env) {
  return [&env](const std::string& name) { return environment_value(env, name); };
}

// The keys and mouse events of a headless run: --keys, or the file --keys-file names (from
// the start folder).
Result<std::vector<InputEvent>> read_key_script(const Options& opt, Files& here) {
  std::string script = opt.keys.value_or("");
  if (opt.keys_file) {
    FileError ferr;
    // One byte more than a script may hold, so that a longer file is told, not cut.
    const std::optional<std::string> text = here.read(*opt.keys_file, kMaxKeyScript + 1, &ferr);
    if (!text) return fail("cannot read the key script " + *opt.keys_file + ": " + ferr.reason());
    if (text->size() > kMaxKeyScript) {
      return fail("the key script " + *opt.keys_file + " is longer than " +
                  std::to_string(kMaxKeyScript) + " bytes");
    }
    script = *text;
  }
  std::string error;
  std::optional<std::vector<InputEvent>> events = parse_input_script(script, &error);
  if (!events) return fail("bad key script: " + error);
  return std::move(*events);
}

// The front-end the options ask for: headless with its key script, the window, the Linux
// console, or the terminal (also when a window or the console was only hoped for). A console
// that cannot be used is told on err in one line; the choice then goes on as auto's would.
Result<std::unique_ptr<FrontEnd>> open_frontend(const Options& opt, Files& here, const RunEnv& env,
                                                std::ostream& err) {
  if (opt.ui == Ui::Headless) {
    Result<std::vector<InputEvent>> events = read_key_script(opt, here);
    if (!events) return Failure(events.error());
    auto headless =
        std::make_unique<HeadlessFrontEnd>(HeadlessFrontEnd::with_events(std::move(*events)));
    if (env.present_observer) headless->set_present_observer(env.present_observer);
    return std::unique_ptr<FrontEnd>(std::move(headless));
  }
  std::string window_error;
  const bool display = opt.ui != Ui::Terminal && window_display_available();
  if (opt.ui == Ui::Window || (opt.ui == Ui::Auto && display)) {
    std::unique_ptr<FrontEnd> window = make_window_frontend(&window_error, opt.dots);
    if (window) return window;
    if (opt.ui == Ui::Window) return fail("cannot open a window: " + window_error);
  }
  if (opt.ui == Ui::Console || (opt.ui == Ui::Auto && linux_console_available())) {
    std::string console_error;
    std::unique_ptr<FrontEnd> console = make_linux_console_frontend(&console_error);
    if (console) return console;
    err << "kalvoset: cannot use the Linux console: " << escape_for_terminal(console_error) << "\n";
    if (opt.ui == Ui::Console && display) {
      std::unique_ptr<FrontEnd> window = make_window_frontend(&window_error, opt.dots);
      if (window) return window;
    }
  }
  std::string terminal_error;
  std::unique_ptr<FrontEnd> terminal = make_terminal_frontend(&terminal_error, opt.graphics);
  if (terminal) return terminal;
  std::string message = "no terminal to run in";
  if (!terminal_error.empty()) message += ": " + terminal_error;
  if (!window_error.empty()) message += " (and no window: " + window_error + ")";
  return fail(message);
}

// Where printer output goes: --printer, else $KALVOSET_PRINTER. A printer file is named from
// the folder the program was started in, as the dumps are, also when --demo moves the editor
// to its demo folder.
std::string printer_destination(const Options& opt, const GetEnv& getenv, const Files& here) {
  std::string printer = opt.printer.value_or(getenv("KALVOSET_PRINTER").value_or(""));
  const std::string file_prefix = "file:";
  if (printer.rfind(file_prefix, 0) == 0 && printer.size() > file_prefix.size() &&
      printer[file_prefix.size()] != '/') {
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(here.resolve(printer.substr(file_prefix.size())), ec);
    if (!ec) printer = file_prefix + absolute.string();
  }
  return printer;
}

// The demo folder made and filled; the editor's files are taken from it. A demo font that
// cannot be written is not fatal when the folder is there: the message, for the screen, is
// the value. An error when there is no folder to work in.
Result<std::string> enter_demo_folder(const GetEnv& getenv, const Files& here, Files& files) {
  const std::string folder = demo_folder(getenv);
  if (folder.empty()) return fail("no folder for the demo (neither XDG_DATA_HOME nor HOME is set)");
  const std::string path = here.resolve(folder);
  std::string message;
  if (const Status made = prepare_demo_folder(path, &files); !made) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return fail(made.error().message);
    message = made.error().message;
  }
  files.set_base(path);
  return message;
}

// The dumps and the screenshot the options ask for, of the screen as the run left it;
// false when one of them cannot be written (told on err).
bool write_dumps(const Options& opt, const Adapter& adapter, Files& here, std::ostream& err) {
  bool written = true;
  auto write_out = [&](const std::string& path, const std::string& bytes, const char* what) {
    FileError ferr;
    if (!here.write(path, bytes, &ferr)) {
      err << "kalvoset: cannot write the " << what << " " << escape_for_terminal(path) << ": "
          << escape_for_terminal(ferr.reason()) << "\n";
      written = false;
    }
  };
  if (!opt.dump_screen.empty()) write_out(opt.dump_screen, dump_screen(adapter), "screen dump");
  if (!opt.dump_attrs.empty()) write_out(opt.dump_attrs, dump_attrs(adapter), "attribute dump");
  if (!opt.screenshot.empty()) {
    Frame frame;
    render_frame(adapter, frame, true, opt.dots);
    std::string error;
    if (!write_png(here.resolve(opt.screenshot), frame, &error)) {
      err << "kalvoset: cannot write the screenshot " << escape_for_terminal(opt.screenshot) << ": "
          << escape_for_terminal(error) << "\n";
      written = false;
    }
  }
  return written;
}

// The editor's screens until the user leaves or the input ends; the exit status.
int run_screens(Console& con, FontLib& lib, RecoveryStore& recovery, const Options& opt,
                const std::string& demo_message, std::uint64_t idle_poll_limit, std::ostream& err) {
  RunState run_state;
  run_state.recovery = &recovery;
  FontSelectionScreen screen(con, lib, run_state);
  const UntilEnd<> ran = [&]() -> UntilEnd<> {
    if (!demo_message.empty()) KALVOSET_TRY(con.message_box(fold_for_box(demo_message)));
    return screen.run(opt.font_file);
  }();
  if (ran) return 0;
  if (ran.error().poll_limit) {
    err << "kalvoset: the key polls found no key " << idle_poll_limit << " times\n";
    return 4;
  }
  // A close request answered by ending the run (the window's close button) is a normal end.
  if (ran.error().closed) return 0;
  // A headless script that ran out ends the run with 3; a window closed by a signal (or a
  // terminal that went away) ends the program cleanly where it stood, asking nothing.
  return opt.ui == Ui::Headless ? 3 : 0;
}

// True when out is the process's standard output and that is a terminal.
bool is_terminal(const std::ostream& out) {
  return &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
}

// The key test until two Esc or the end of input; the exit status as the editor's.
int run_keytest_screen(Console& con, std::ostream* log, const Options& opt) {
  const UntilEnd<> ran = run_keytest(con, log);
  return ran || opt.ui != Ui::Headless ? 0 : 3;
}

}  // namespace

std::optional<std::string> environment_value(const RunEnv& env, const std::string& name) {
  if (env.env) {
    const auto it = env.env->find(name);
    if (it == env.env->end()) return std::nullopt;
    return it->second;
  }
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

int run_kalvoset(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const RunEnv& env) {
  // The font tools (convert, map, render) run without a screen.
  if (const std::optional<int> status = run_cli_command(args, out, err, env)) return *status;
  // The key test takes the editor's options (front-end, key script) and runs instead of it.
  const bool keytest = !args.empty() && args[0] == "keytest";
  const Result<Options> parsed =
      parse_options(keytest ? std::vector<std::string>(args.begin() + 1, args.end()) : args);
  if (!parsed) {
    err << "kalvoset: " << escape_for_terminal(parsed.error().message) << "\n" << kUsage;
    return 2;
  }
  const Options& opt = *parsed;
  if (opt.help) {
    out << (keytest ? kKeytestUsage : kUsage);
    return 0;
  }
  if (opt.version) {
    out << "kalvoset 1.1.0\n";
    return 0;
  }

  const GetEnv getenv = environment_of(env);

  // The fault seam of the file services, armed from the environment in builds made for
  // tests only (KALVOSET_TEST_HOOKS): the installed program never reads the variable.
#ifdef KALVOSET_TEST_HOOKS
  std::string error;
  Files fault_check;
  const std::optional<std::string> fault_spec = getenv("KALVOSET_FAULT");
  if (fault_spec && !fault_check.arm_faults(*fault_spec, &error)) {
    err << "kalvoset: " << escape_for_terminal(error) << "\n";
    return 2;
  }
#endif
  // Unsaved work is kept in the state folder; KALVOSET_RECOVERY_FAULT (builds made for tests
  // only, as KALVOSET_FAULT) arms the fault seam of its file services.
  RecoveryStore recovery(RecoveryStore::folder_from(getenv));
#ifdef KALVOSET_TEST_HOOKS
  if (const std::optional<std::string> fault_text = getenv("KALVOSET_RECOVERY_FAULT")) {
    if (!recovery.files().arm_faults(*fault_text, &error)) {
      err << "kalvoset: " << escape_for_terminal(error) << "\n";
      return 2;
    }
  }
#endif

  // Files named on the command line (key script, dumps) are taken from the folder the
  // program was started in, also when --demo moves the editor to its demo folder.
  Files here;
  here.set_base(env.cwd);

  Result<std::unique_ptr<FrontEnd>> opened = open_frontend(opt, here, env, err);
  if (!opened) {
    err << "kalvoset: " << escape_for_terminal(opened.error().message) << "\n";
    return 2;
  }
  std::unique_ptr<FrontEnd> frontend = std::move(*opened);

  Adapter adapter(env.adapter);
  FontLib lib(adapter);
  Console con(adapter, frontend.get());
  if (opt.ui == Ui::Headless) con.set_idle_poll_limit(env.idle_poll_limit);
  con.files().set_base(env.cwd);
#ifdef KALVOSET_TEST_HOOKS
  if (fault_spec) con.files().arm_faults(*fault_spec, nullptr);
#endif
  con.printer().set_destination(printer_destination(opt, getenv, here));

  std::string demo_message;
  if (opt.demo) {
    Result<std::string> entered = enter_demo_folder(getenv, here, con.files());
    if (!entered) {
      err << "kalvoset: " << escape_for_terminal(entered.error().message) << "\n";
      return 1;
    }
    demo_message = std::move(*entered);
  }

  // The key test's lines go to standard output too when it is not the screen.
  int status = keytest
                   ? run_keytest_screen(con, is_terminal(out) ? nullptr : &out, opt)
                   : run_screens(con, lib, recovery, opt, demo_message, env.idle_poll_limit, err);
  // The terminal is given back before anything is said on it.
  con.set_frontend(nullptr);
  frontend.reset();
  // The dumps show the screen as the run left it, however it ended; one that cannot be
  // written makes the run's status 1.
  if (!write_dumps(opt, adapter, here, err)) status = 1;
  return status;
}

}  // namespace kalvoset
