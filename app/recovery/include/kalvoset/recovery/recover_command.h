// `kalvoset recover --list` and `kalvoset recover FONT --to=OUT`: the recovery copies without
// a screen.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "kalvoset/console/files.h"
#include "kalvoset/recovery/store.h"

namespace kalvoset {

// args[0] is "recover". Relative names are taken from files' base. Exit status 0 on success,
// 1 with a one-line message on err on failure (a wrong command line included).
int run_recover_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        RecoveryStore& store, Files& files);

// A path as it may be shown: control characters and backslashes as \xNN escapes.
std::string printable_path(const std::string& path);

}  // namespace kalvoset
