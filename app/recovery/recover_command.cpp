// The recover tool: lists the recovery copies and writes one of them out as a font file.
#include "kalvoset/recovery/recover_command.h"

#include <cstdio>
#include <optional>
#include <ostream>

namespace kalvoset {

namespace {

constexpr const char* kRecoverHelp =
    "usage: kalvoset recover --list\n"
    "       kalvoset recover FONT --to=OUT\n"
    "Unsaved work of the editor is kept as a recovery copy while a font has unsaved changes\n"
    "(in $XDG_STATE_HOME/kalvoset/recovery, by default ~/.local/state/kalvoset/recovery).\n"
    "  --list        one line per copy: the font's full path, the time of the newest change\n"
    "                it holds, and its state, separated by tabs. States: \"unsaved changes\",\n"
    "                \"unsaved changes, file changed since\", \"unsaved changes, file gone\",\n"
    "                \"being edited (pid N)\", \"damaged: REASON\" (then the copy's own path)\n"
    "  FONT --to=OUT writes the copy of the font at path FONT to OUT as the font file a save\n"
    "                would write; FONT and the copy stay as they are\n"
    "Opening FONT in the editor offers the copy back as well.\n"
    "Exit status 0 on success, 1 with a one-line message on failure.\n";

std::string state_of(const RecoveryCopy& copy, std::int64_t owner, const Files& files) {
  if (owner != 0) {
    return owner > 0 ? "being edited (pid " + std::to_string(owner) + ")" : "being edited";
  }
  const FileStamp now = files.stamp(copy.font_path);
  if (!now.valid) return "unsaved changes, file gone";
  if (!copy.stamp.valid || now != copy.stamp) return "unsaved changes, file changed since";
  return "unsaved changes";
}

}  // namespace

std::string printable_path(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F || c == '\\') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int run_recover_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        RecoveryStore& store, Files& files) {
  bool list = false, help = false;
  std::optional<std::string> to;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--list") {
      list = true;
    } else if (a == "--help") {
      help = true;
    } else if (a.rfind("--to=", 0) == 0) {
      to = a.substr(5);
    } else if (a == "--to" && i + 1 < args.size()) {
      to = args[++i];
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      err << "kalvoset recover: unknown option '" << printable_path(a)
          << "' (kalvoset recover --help)\n";
      return 1;
    } else {
      names.push_back(a);
    }
  }
  if (help) {
    out << kRecoverHelp;
    return 0;
  }
  if (list) {
    if (!names.empty() || to) {
      err << "kalvoset recover: --list takes no font and no --to\n";
      return 1;
    }
    for (const RecoveryStore::Entry& e : store.list()) {
      if (!e.copy) {
        out << printable_path(store.folder() + "/" + e.file)
            << "\t-\tdamaged: " << e.copy.error().message << "\n";
        continue;
      }
      out << printable_path(e.copy->font_path) << "\t" << local_date_time(e.copy->time) << "\t"
          << state_of(*e.copy, e.owner_pid, files) << "\n";
    }
    return 0;
  }
  if (names.size() != 1 || !to || to->empty()) {
    err << "kalvoset recover: give --list, or one FONT and --to=OUT (kalvoset recover --help)\n";
    return 1;
  }
  const std::string font = RecoveryStore::canonical_path(files.resolve(names[0]));
  Result<std::optional<RecoveryCopy>> copy = store.read(font);
  if (!copy) {
    err << "kalvoset recover: " << printable_path(font) << ": " << copy.error().message << "\n";
    return 1;
  }
  if (!*copy) {
    err << "kalvoset recover: no recovery copy of " << printable_path(font) << "\n";
    return 1;
  }
  const Result<std::string> bytes = font_file_bytes(**copy);
  if (!bytes) {
    err << "kalvoset recover: " << printable_path(font) << ": " << bytes.error().message << "\n";
    return 1;
  }
  FileError error;
  if (!files.write(*to, *bytes, &error)) {
    err << "kalvoset recover: cannot write " << printable_path(*to) << ": " << error.reason()
        << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kalvoset
