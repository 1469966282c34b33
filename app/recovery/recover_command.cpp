// The recover tool: lists the recovery copies and writes one of them out as a font file.
#include "kalvoset/recovery/recover_command.h"

#include <cstdio>
#include <optional>
#include <ostream>

namespace kalvoset {

namespace {

// Prints the recovery copies as tab-separated lines, or writes the font held in one copy to a
// named file. Both commands work on the store they are given and return an exit status. Listing
// also compares each font's present stamp with the one kept in its copy. printable_path escapes
// the paths, so a control byte in a name cannot break a line.
std::string state_of(const RecoveryCopy& copy, std::int64_t owner, const Files& files) {
  if (owner != 0) {
    return owner > 0 ? "being edited (pid " + std::to_string(owner) + ")" : "being edited";
  }
  const FileStamp now = files.stamp(copy.font_path);
  if (!now.valid) return "unsaved changes, file gone";
  // A copy without a valid stamp has nothing to compare with, so it counts as changed.
  if (!copy.stamp.valid || now != copy.stamp) return "unsaved changes, file changed since";
  return "unsaved changes";
}

}  // namespace

std::string printable_path(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    // The backslash is escaped too, so a real tab (\x09) and a name that spells those four
    // characters stay distinct.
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

int list_recovery_copies(std::ostream& out, RecoveryStore& store, const Files& files) {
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

int write_recovery_copy(const std::string& font_name, const std::string& to, std::ostream& err,
                        RecoveryStore& store, Files& files) {
  // The store names copies by canonical path, so a relative name or a link must be turned into one
  // before the lookup.
  const std::string font = RecoveryStore::canonical_path(files.resolve(font_name));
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
  if (const FileStatus written = files.write(to, *bytes); !written) {
    err << "kalvoset recover: cannot write " << printable_path(to) << ": "
        << written.error().reason() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kalvoset
