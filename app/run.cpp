// One run of the program from its command line: options, front-end, the editor, dumps.
#include "run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "tools/command_line.h"
#include "tools/keytest.h"
#include "tools/tools.h"

namespace kalvoset {

namespace {

// The commands beside the editor, as the editor's usage names them.
const std::vector<std::string> kEditorForms = {
    "[options] [FONTFILE]",
    "convert|map|render ...   font tools without a screen (each with --help)",
    "keytest [options]        shows the code and name of every key pressed",
    "recover ...              unsaved work kept after a crash or hangup"};

constexpr const char* kKeytestAbout =
    "Shows, for every key pressed, the key code the editor receives and the key's name as a "
    "key script spells it, until Esc is pressed twice. The lines go to standard output too when "
    "it is not a terminal.";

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
  bool demo = false, version = false;
  std::string font_file;
};

// The options of the editor, and of the key test (which runs in the editor's front-ends, so
// takes their options) when keytest is set, declared on cl with opt holding their values.
struct GivenOptions {
  std::optional<std::string> ui, keys, keys_file, dump_screen, dump_attrs, screenshot, dots,
      graphics, printer;
  bool demo = false, version = false;
  std::vector<std::string> names;
};

void declare_options(CommandLine& cl, GivenOptions& given, bool keytest) {
  cl.value("--ui", &given.ui, "auto|window|terminal|console|headless",
           "auto (default): window when a display is reachable and the window front-end is "
           "built; else the Linux console when standard input is a virtual console whose font "
           "can be read; else terminal",
           Spelled::WithEquals)
      .accept(one_of({"auto", "window", "terminal", "console", "headless"}));
  cl.value("--keys", &given.keys, "SCRIPT", "headless: the keys to type", Spelled::WithEquals)
      .empty_allowed();
  cl.value("--keys-file", &given.keys_file, "FILE", "the same, read from a file",
           Spelled::WithEquals);
  cl.value("--dump-screen", &given.dump_screen, "FILE",
           "headless: write the screen as text when the run ends", Spelled::WithEquals);
  cl.value("--dump-attrs", &given.dump_attrs, "FILE",
           "headless: write the colour attributes when the run ends", Spelled::WithEquals);
  cl.value("--screenshot", &given.screenshot, "FILE.png",
           "headless or window: the screen as the adapter draws it, when the run ends",
           Spelled::WithEquals);
  cl.value("--dots", &given.dots, "8|9",
           "window and screenshots: cell width in pixels (9: as the VGA text mode draws it, 720 "
           "pixels across)",
           Spelled::WithEquals)
      .empty_allowed()
      .accept([](const std::string& value) {
        return value == "8" || value == "9"
                   ? std::string()
                   : "gives an unknown cell width '" + value + "' (8 or 9)";
      });
  cl.value("--graphics", &given.graphics, "auto|sixel|kitty|off",
           "terminal: show the adapter's picture where the terminal can (auto: ask the "
           "terminal which pictures it shows)",
           Spelled::WithEquals)
      .accept(one_of({"auto", "sixel", "kitty", "off"}));
  if (!keytest) {
    cl.value("--printer", &given.printer, "DEST",
             "where printer output goes: file:PATH, or a CUPS queue name; default "
             "$KALVOSET_PRINTER, else the default CUPS queue",
             Spelled::WithEquals)
        .empty_allowed();
    cl.flag("--demo", &given.demo,
            "start in a demo folder of sample fonts that the program writes");
    cl.flag("--version", &given.version,
            "the program's version and those of the libraries it loads when they are found");
  }
  cl.positionals(&given.names);
}

// The options of a command line as the run uses them, or what is wrong with the line.
Result<Options> options_of(const GivenOptions& given) {
  Options opt;
  if (given.ui) {
    static const std::pair<const char*, Ui> kUis[] = {{"auto", Ui::Auto},
                                                      {"window", Ui::Window},
                                                      {"terminal", Ui::Terminal},
                                                      {"console", Ui::Console},
                                                      {"headless", Ui::Headless}};
    for (const auto& [name, ui] : kUis) {
      if (*given.ui == name) opt.ui = ui;
    }
    opt.ui_given = true;
  }
  opt.keys = given.keys;
  opt.keys_file = given.keys_file;
  opt.dump_screen = given.dump_screen.value_or("");
  opt.dump_attrs = given.dump_attrs.value_or("");
  opt.screenshot = given.screenshot.value_or("");
  if (given.dots) opt.dots = *given.dots == "9" ? kWideDots : kNarrowDots;
  if (given.graphics) {
    static const std::pair<const char*, TerminalGraphics> kGraphics[] = {
        {"auto", TerminalGraphics::kAuto},
        {"sixel", TerminalGraphics::kSixel},
        {"kitty", TerminalGraphics::kKitty},
        {"off", TerminalGraphics::kOff}};
    for (const auto& [name, graphics] : kGraphics) {
      if (*given.graphics == name) opt.graphics = graphics;
    }
  }
  opt.printer = given.printer;
  opt.demo = given.demo;
  opt.version = given.version;
  // The first name is the font file; further ones are ignored.
  if (!given.names.empty()) opt.font_file = given.names.front();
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
    // One byte more than a script may hold, so that a longer file is told, not cut.
    const FileResult<std::string> text = here.read(*opt.keys_file, kMaxKeyScript + 1);
    if (!text) {
      return fail("cannot read the key script " + *opt.keys_file + ": " + text.error().reason());
    }
    if (text->size() > kMaxKeyScript) {
      return fail("the key script " + *opt.keys_file + " is longer than " +
                  std::to_string(kMaxKeyScript) + " bytes");
    }
    script = *text;
  }
  Result<std::vector<InputEvent>> events = parse_input_script(script);
  if (!events) return fail("bad key script: " + events.error().message);
  return events;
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
  std::string window_error;  // why the last window tried could not be opened
  const bool display = opt.ui != Ui::Terminal && window_display_available();
  if (opt.ui == Ui::Window || (opt.ui == Ui::Auto && display)) {
    Result<std::unique_ptr<FrontEnd>> window = make_window_frontend(opt.dots);
    if (window) return window;
    window_error = window.error().message;
    if (opt.ui == Ui::Window) return fail("cannot open a window: " + window_error);
  }
  if (opt.ui == Ui::Console || (opt.ui == Ui::Auto && linux_console_available())) {
    Result<std::unique_ptr<FrontEnd>> console = make_linux_console_frontend();
    if (console) return console;
    err << "kalvoset: cannot use the Linux console: "
        << escape_for_terminal(console.error().message) << "\n";
    if (opt.ui == Ui::Console && display) {
      Result<std::unique_ptr<FrontEnd>> window = make_window_frontend(opt.dots);
      if (window) return window;
      window_error = window.error().message;
    }
  }
  Result<std::unique_ptr<FrontEnd>> terminal = make_terminal_frontend(opt.graphics);
  if (terminal) return terminal;
  std::string message = "no terminal to run in";
  if (!terminal.error().message.empty()) message += ": " + terminal.error().message;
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
    if (const FileStatus saved = here.write(path, bytes); !saved) {
      err << "kalvoset: cannot write the " << what << " " << escape_for_terminal(path) << ": "
          << escape_for_terminal(saved.error().reason()) << "\n";
      written = false;
    }
  };
  if (!opt.dump_screen.empty()) write_out(opt.dump_screen, dump_screen(adapter), "screen dump");
  if (!opt.dump_attrs.empty()) write_out(opt.dump_attrs, dump_attrs(adapter), "attribute dump");
  if (!opt.screenshot.empty()) {
    Frame frame;
    render_frame(adapter, frame, true, opt.dots);
    if (const Status shot = write_png(here.resolve(opt.screenshot), frame); !shot) {
      err << "kalvoset: cannot write the screenshot " << escape_for_terminal(opt.screenshot) << ": "
          << escape_for_terminal(shot.error().message) << "\n";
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
bool is_terminal(const RunEnv& env) {
  return env.out_is_standard_output && ::isatty(STDOUT_FILENO) == 1;
}

// The key test until two Esc or the end of input; the exit status as the editor's.
int run_keytest_screen(Console& con, std::ostream* log, const Options& opt) {
  const UntilEnd<> ran = run_keytest(con, log);
  return ran || opt.ui != Ui::Headless ? 0 : 3;
}

// The program's version and those of the libraries it loads when they are used, as they are
// found on this machine.
std::string version_text() {
  return std::string("kalvoset ") + KALVOSET_VERSION + "\n" + window_library_version() + "\n" +
         printing_library_version() + "\n";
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
  CommandLine cl(keytest ? "keytest" : "", keytest ? kKeytestAbout : "");
  cl.usage(keytest ? std::vector<std::string>{"[--ui] [--keys]"} : kEditorForms);
  GivenOptions given;
  declare_options(cl, given, keytest);
  const Result<CommandLine::Outcome> read =
      cl.parse(std::vector<std::string>(args.begin() + (keytest ? 1 : 0), args.end()));
  Result<Options> parsed = read ? options_of(given) : Failure(read.error());
  if (!parsed) {
    cl.wrong(err, parsed.error().message);
    err << cl.usage_text();
    return kWrongCommandLine;
  }
  if (*read == CommandLine::Outcome::Help) {
    out << cl.help();
    return 0;
  }
  const Options& opt = *parsed;
  if (opt.version) {
    out << version_text();
    return 0;
  }

  const GetEnv getenv = environment_of(env);

  // The fault seam of the file services, armed from the environment in builds made for
  // tests only (KALVOSET_TEST_HOOKS): the installed program never reads the variable.
#ifdef KALVOSET_TEST_HOOKS
  Files fault_check;
  const std::optional<std::string> fault_spec = getenv("KALVOSET_FAULT");
  if (fault_spec) {
    if (const Status armed = fault_check.arm_faults(*fault_spec); !armed) {
      err << "kalvoset: " << escape_for_terminal(armed.error().message) << "\n";
      return 2;
    }
  }
#endif
  // Unsaved work is kept in the state folder; KALVOSET_RECOVERY_FAULT (builds made for tests
  // only, as KALVOSET_FAULT) arms the fault seam of its file services.
  RecoveryStore recovery(RecoveryStore::folder_from(getenv));
#ifdef KALVOSET_TEST_HOOKS
  if (const std::optional<std::string> fault_text = getenv("KALVOSET_RECOVERY_FAULT")) {
    if (const Status armed = recovery.files().arm_faults(*fault_text); !armed) {
      err << "kalvoset: " << escape_for_terminal(armed.error().message) << "\n";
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
  // Checked above: it arms.
  if (fault_spec) static_cast<void>(con.files().arm_faults(*fault_spec));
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
                   ? run_keytest_screen(con, is_terminal(env) ? nullptr : &out, opt)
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
