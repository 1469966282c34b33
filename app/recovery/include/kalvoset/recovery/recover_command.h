// The work of `kalvoset recover --list` and `kalvoset recover FONT --to=OUT` (its command
// line is read with the other commands'): the recovery copies without a screen.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "kalvoset/console/files.h"
#include "kalvoset/recovery/store.h"

namespace kalvoset {

// `kalvoset recover --list`: one line per copy on out, the font's full path, the time of its
// newest change and its state, separated by tabs. Status 0.
int list_recovery_copies(std::ostream& out, RecoveryStore& store, const Files& files);

// `kalvoset recover FONT --to=OUT`: the copy of the font at path font (relative names from
// files' base) written to `to` as the font file a save would write. Status 0, or 1 with a
// one-line message on err.
int write_recovery_copy(const std::string& font, const std::string& to, std::ostream& err,
                        RecoveryStore& store, Files& files);

// A path as it may be shown: control characters and backslashes as \xNN escapes.
std::string printable_path(const std::string& path);

}  // namespace kalvoset
