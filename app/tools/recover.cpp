// kalvoset recover: the command line of the recovery copies' tool.
#include <ostream>

#include "kalvoset/recovery/recover_command.h"
#include "tools/command_line.h"
#include "tools/tools.h"

namespace kalvoset {

namespace {

// Lists the recovery copies or writes one of them out as a font file. The options and names are
// read into locals first, the two forms are then checked against each other, and the work goes to
// the recovery functions with the caller's store and file services. The listing goes to out, while
// writing a copy gets only err, as its result is a file.
constexpr const char* kRecoverAbout =
    "Unsaved work of the editor is kept as a recovery copy while a font has unsaved changes (in "
    "$XDG_STATE_HOME/kalvoset/recovery, by default ~/.local/state/kalvoset/recovery). Opening "
    "FONT in the editor offers the copy back as well.";

constexpr const char* kRecoverFooter =
    "Exit status 0 on success, 1 with a one-line message when a copy cannot be read or written, "
    "2 for a wrong command line.";

}  // namespace

int run_recover(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                RecoveryStore& store, Files& files) {
  CommandLine cl("recover", kRecoverAbout, kRecoverFooter);
  cl.usage({"--list", "FONT --to"});
  bool list = false;
  cl.flag("--list", &list,
          "one line per copy: the font's full path, the time of the newest change it holds, and "
          "its state, separated by tabs. States: \"unsaved changes\", \"unsaved changes, file "
          "changed since\", \"unsaved changes, file gone\", \"being edited (pid N)\", \"damaged: "
          "REASON\" (then the copy's own path)");
  // Optional, so that an option given with an empty value can be told from one not given at all.
  std::optional<std::string> to;
  cl.value("--to", &to, "OUT",
           "writes the copy of the font at path FONT to OUT as the font file a save would write; "
           "FONT and the copy stay as they are",
           Spelled::WithEquals)
      .empty_allowed();  // told below as a missing OUT
  std::vector<std::string> names;
  cl.positionals(&names);
  if (const std::optional<int> status = cl.parse_command(args, out, err)) return *status;
  if (list) {
    // The reader accepts both forms mixed, so the mixture is refused here: a --to beside --list
    // counts even when its value is empty.
    if (!names.empty() || to) return cl.wrong(err, "--list takes no font and no --to");
    return list_recovery_copies(out, store, files);
  }
  // The tests run in this order because to->empty() may be asked only once to is known to hold a
  // value.
  if (names.size() != 1 || !to || to->empty()) {
    return cl.wrong(err, "give --list, or one FONT and --to=OUT");
  }
  return write_recovery_copy(names[0], *to, err, store, files);
}

}  // namespace kalvoset
