// One run of the program from its command line: options, front-end, the editor, dumps.
#include "run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "demo.h"
#include "editor.h"
#include "kalvoset/base/escape.h"
#include "kalvoset/base/text.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/frontends/frontends.h"
#include "kalvoset/platform/renderer.h"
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
  std::optional<std::string> printer;
  bool demo = false, help = false, version = false;
  std::string font_file;
};

bool starts_with(const std::string& s, const char* prefix, std::string* rest) {
  const std::string p = prefix;
  if (s.compare(0, p.size(), p) != 0) return false;
  *rest = s.substr(p.size());
  return true;
}

// Fills opt; false and *error on a wrong command line.
bool parse_options(const std::vector<std::string>& args, Options& opt, std::string* error) {
  bool font_seen = false;
  bool options_done = false;
  for (const std::string& arg : args) {
    std::string value;
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      // The first name is the font file; further ones are ignored.
      if (!font_seen) opt.font_file = arg;
      font_seen = true;
    } else if (arg == "--") {
      options_done = true;
    } else if (starts_with(arg, "--ui=", &value)) {
      if (value == "auto") {
        opt.ui = Ui::Auto;
      } else if (value == "window") {
        opt.ui = Ui::Window;
      } else if (value == "terminal") {
        opt.ui = Ui::Terminal;
      } else if (value == "console") {
        opt.ui = Ui::Console;
      } else if (value == "headless") {
        opt.ui = Ui::Headless;
      } else {
        *error = "unknown front-end '" + value + "'";
        return false;
      }
      opt.ui_given = true;
    } else if (starts_with(arg, "--keys=", &value)) {
      opt.keys = value;
    } else if (starts_with(arg, "--keys-file=", &value)) {
      opt.keys_file = value;
    } else if (starts_with(arg, "--dump-screen=", &value)) {
      opt.dump_screen = value;
    } else if (starts_with(arg, "--dump-attrs=", &value)) {
      opt.dump_attrs = value;
    } else if (starts_with(arg, "--screenshot=", &value)) {
      opt.screenshot = value;
    } else if (starts_with(arg, "--printer=", &value)) {
      opt.printer = value;
    } else if (arg == "--demo") {
      opt.demo = true;
    } else if (arg == "--help") {
      opt.help = true;
    } else if (arg == "--version") {
      opt.version = true;
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    for (const char* needs_value :
         {"--dump-screen=", "--dump-attrs=", "--screenshot=", "--keys-file="}) {
      std::string rest;
      if (starts_with(arg, needs_value, &rest) && rest.empty()) {
        *error = std::string("option '") + needs_value + "' needs a file name";
        return false;
      }
    }
  }
  if (opt.keys && opt.keys_file) {
    *error = "give the keys with --keys or with --keys-file, not both";
    return false;
  }
  // A key script is typed by the headless front-end only.
  if ((opt.keys || opt.keys_file) && !opt.ui_given) opt.ui = Ui::Headless;
  if ((opt.keys || opt.keys_file) && opt.ui != Ui::Headless) {
    *error = "a key script needs --ui=headless";
    return false;
  }
  return true;
}

// True when out is the process's standard output and that is a terminal.
bool is_terminal(const std::ostream& out) {
  return &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace

int run_kalvoset(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const RunEnv& env) {
  // The font tools (convert, map, render) run without a screen.
  if (const std::optional<int> status = run_cli_command(args, out, err, env)) return *status;
  // The key test takes the editor's options (front-end, key script) and runs instead of it.
  const bool keytest = !args.empty() && args[0] == "keytest";
  Options opt;
  std::string error;
  if (!parse_options(keytest ? std::vector<std::string>(args.begin() + 1, args.end()) : args, opt,
                     &error)) {
    err << "kalvoset: " << escape_for_terminal(error) << "\n" << kUsage;
    return 2;
  }
  if (opt.help) {
    out << (keytest ? kKeytestUsage : kUsage);
    return 0;
  }
  if (opt.version) {
    out << "kalvoset 1.1.0\n";
    return 0;
  }

  auto getenv = [&env](const std::string& name) -> std::optional<std::string> {
    if (env.env) {
      const auto it = env.env->find(name);
      if (it == env.env->end()) return std::nullopt;
      return it->second;
    }
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };

  // The fault seam of the file services, armed from the environment in builds made for
  // tests only (KALVOSET_TEST_HOOKS): the installed program never reads the variable.
#ifdef KALVOSET_TEST_HOOKS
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
  if (const std::optional<std::string> spec = getenv("KALVOSET_RECOVERY_FAULT")) {
    if (!recovery.files().arm_faults(*spec, &error)) {
      err << "kalvoset: " << escape_for_terminal(error) << "\n";
      return 2;
    }
  }
#endif

  // Files named on the command line (key script, dumps) are taken from the folder the
  // program was started in, also when --demo moves the editor to its demo folder.
  Files here;
  here.set_base(env.cwd);

  std::unique_ptr<FrontEnd> frontend;
  if (opt.ui == Ui::Headless) {
    std::string script = opt.keys.value_or("");
    if (opt.keys_file) {
      FileError ferr;
      // One byte more than a script may hold, so that a longer file is told, not cut.
      const std::optional<std::string> text = here.read(*opt.keys_file, kMaxKeyScript + 1, &ferr);
      if (!text) {
        err << "kalvoset: cannot read the key script " << escape_for_terminal(*opt.keys_file)
            << ": " << escape_for_terminal(ferr.reason()) << "\n";
        return 2;
      }
      if (text->size() > kMaxKeyScript) {
        err << "kalvoset: the key script " << escape_for_terminal(*opt.keys_file)
            << " is longer than " << kMaxKeyScript << " bytes\n";
        return 2;
      }
      script = *text;
    }
    const std::optional<std::vector<int>> keys = parse_key_script(script, &error);
    if (!keys) {
      err << "kalvoset: bad key script: " << escape_for_terminal(error) << "\n";
      return 2;
    }
    frontend = std::make_unique<HeadlessFrontEnd>(*keys);
  } else {
    std::string window_error;
    const bool display = opt.ui != Ui::Terminal && window_display_available();
    if (opt.ui == Ui::Window || (opt.ui == Ui::Auto && display)) {
      frontend = make_window_frontend(&window_error);
      if (!frontend && opt.ui == Ui::Window) {
        err << "kalvoset: cannot open a window: " << escape_for_terminal(window_error) << "\n";
        return 2;
      }
    }
    // The Linux console: asked for, or chosen by auto on a virtual console whose font can
    // be read. When it cannot be used the program says why and goes on as auto would.
    if (!frontend && (opt.ui == Ui::Console || (opt.ui == Ui::Auto && linux_console_available()))) {
      std::string console_error;
      frontend = make_linux_console_frontend(&console_error);
      if (!frontend) {
        err << "kalvoset: cannot use the Linux console: " << escape_for_terminal(console_error)
            << "\n";
        if (opt.ui == Ui::Console && display) frontend = make_window_frontend(&window_error);
      }
    }
    if (!frontend) {
      std::string terminal_error;
      frontend = make_terminal_frontend(&terminal_error);
      if (!frontend) {
        err << "kalvoset: no terminal to run in";
        if (!terminal_error.empty()) err << ": " << escape_for_terminal(terminal_error);
        if (!window_error.empty())
          err << " (and no window: " << escape_for_terminal(window_error) << ")";
        err << "\n";
        return 2;
      }
    }
  }

  Adapter adapter(env.adapter);
  FontLib lib(adapter);
  Console con(adapter, frontend.get());
  if (opt.ui == Ui::Headless) con.set_idle_poll_limit(env.idle_poll_limit);
  con.files().set_base(env.cwd);
#ifdef KALVOSET_TEST_HOOKS
  if (fault_spec) con.files().arm_faults(*fault_spec, nullptr);
#endif
  // A printer file is named from the folder the program was started in, as the dumps are,
  // also when --demo moves the editor to its demo folder.
  std::string printer = opt.printer.value_or(getenv("KALVOSET_PRINTER").value_or(""));
  const std::string file_prefix = "file:";
  if (printer.rfind(file_prefix, 0) == 0 && printer.size() > file_prefix.size() &&
      printer[file_prefix.size()] != '/') {
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(here.resolve(printer.substr(file_prefix.size())), ec);
    if (!ec) printer = file_prefix + absolute.string();
  }
  con.printer().set_destination(printer);

  // A demo font that cannot be written is told on the screen; the program goes on in the
  // folder with the fonts that are there.
  std::string demo_error;
  if (opt.demo) {
    const std::string folder = demo_folder(getenv);
    if (folder.empty()) {
      err << "kalvoset: no folder for the demo (neither XDG_DATA_HOME nor HOME is set)\n";
      return 1;
    }
    const std::string path = here.resolve(folder);
    if (!prepare_demo_folder(path, &demo_error, &con.files())) {
      std::error_code ec;
      if (!std::filesystem::is_directory(path, ec)) {
        err << "kalvoset: " << escape_for_terminal(demo_error) << "\n";
        return 1;
      }
    }
    con.files().set_base(path);
  }

  int status = 0;
  {
    Editor editor(con, lib);
    editor.recovery = &recovery;
    const UntilEnd<> ran = [&]() -> UntilEnd<> {
      // The key test's lines go to standard output too when it is not the screen.
      if (keytest) return run_keytest(con, is_terminal(out) ? nullptr : &out);
      if (!demo_error.empty()) KALVOSET_TRY(con.message_box(fold_for_box(demo_error)));
      return editor.MAIN(opt.font_file);
    }();
    if (!ran && ran.error().poll_limit) {
      err << "kalvoset: the key polls found no key " << env.idle_poll_limit << " times\n";
      status = 4;
    } else if (!ran) {
      // A headless script that ran out ends the run with 3; a closed window (or a terminal
      // that went away) ends the program cleanly where it stood, asking nothing.
      status = opt.ui == Ui::Headless ? 3 : 0;
    }
  }
  // The terminal is given back before anything is said on it.
  con.set_frontend(nullptr);
  frontend.reset();

  // The dumps show the screen as the run left it, however it ended; one that cannot be
  // written makes the run's status 1.
  auto write_out = [&](const std::string& path, const std::string& bytes, const char* what) {
    FileError ferr;
    if (!here.write(path, bytes, &ferr)) {
      err << "kalvoset: cannot write the " << what << " " << escape_for_terminal(path) << ": "
          << escape_for_terminal(ferr.reason()) << "\n";
      status = 1;
    }
  };
  if (!opt.dump_screen.empty()) write_out(opt.dump_screen, dump_screen(adapter), "screen dump");
  if (!opt.dump_attrs.empty()) write_out(opt.dump_attrs, dump_attrs(adapter), "attribute dump");
  if (!opt.screenshot.empty()) {
    Frame frame;
    render_frame(adapter, frame);
    if (!write_png(here.resolve(opt.screenshot), frame, &error)) {
      err << "kalvoset: cannot write the screenshot " << escape_for_terminal(opt.screenshot) << ": "
          << escape_for_terminal(error) << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace kalvoset
