// Which tool a command line names.
#include "tools/tools.h"

#include <cstdlib>
#include <ostream>

#include "kalvoset/base/escape.h"
#include "run.h"
#include "tools/command_line.h"

namespace kalvoset {

// Picks the tool from args[0] and gives it its file services. A plain convert can be tried first
// without streams, and nullopt from there means that the usual run must take the command line.
// That run checks the name, sets the base folder, opens the recovery store for recover and passes
// the other tools on.
bool is_cli_command(const std::string& name) {
  return name == "convert" || name == "map" || name == "render" || name == "recover";
}

int run_cli_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    Files& files) {
  if (args.empty()) return 1;
  if (args[0] == "convert") return run_convert(args, out, err, files);
  if (args[0] == "map") return run_map(args, out, err, files);
  // Any name left over is drawn by render, so the caller must have checked the name and dealt with
  // recover before.
  return run_render(args, out, err, files);
}

std::optional<ToolOutcome> run_without_streams(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "convert") return std::nullopt;
  Files files;
#ifdef KALVOSET_TEST_HOOKS
  // The fault seam, as below; a value that does not arm is told by the usual run.
  if (const char* spec = std::getenv("KALVOSET_FAULT")) {
    if (!files.arm_faults(spec)) return std::nullopt;
  }
#endif
  return run_plain_convert(args, files);
}

std::optional<int> run_cli_command(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err, const RunEnv& env) {
  if (args.empty() || !is_cli_command(args[0])) return std::nullopt;
  Files files;
  // Set before a tool runs, so that relative names are taken from the caller's folder.
  files.set_base(env.cwd);
#ifdef KALVOSET_TEST_HOOKS
  // The fault seam, in builds made for tests only (see Files::arm_faults).
  if (const std::optional<std::string> spec = environment_value(env, "KALVOSET_FAULT")) {
    if (const Status armed = files.arm_faults(*spec); !armed) {
      err << "kalvoset " << args[0] << ": " << escape_for_terminal(armed.error().message) << "\n";
      return kWrongCommandLine;
    }
  }
#endif
  if (args[0] == "recover") {
    // The store's folder is worked out from variables looked up in env, so the caller decides what
    // recover sees.
    RecoveryStore store(RecoveryStore::folder_from(
        [&env](const std::string& name) { return environment_value(env, name); }));
    return run_recover(args, out, err, store, files);
  }
  return run_cli_command(args, out, err, files);
}

}  // namespace kalvoset
