// Which tool a command line names.
#include "tools/tools.h"

namespace kalvoset {

bool is_cli_command(const std::string& name) {
  return name == "convert" || name == "map" || name == "render";
}

int run_cli_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    Files& files) {
  if (args.empty()) return 1;
  if (args[0] == "convert") return run_convert(args, out, err, files);
  if (args[0] == "map") return run_map(args, out, err, files);
  return run_render(args, out, err, files);
}

std::optional<int> run_cli_command(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err, const RunEnv& env) {
  if (args.empty() || !is_cli_command(args[0])) return std::nullopt;
  Files files;
  files.set_base(env.cwd);
  return run_cli_command(args, out, err, files);
}

}  // namespace kalvoset
