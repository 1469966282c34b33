// kalvoset map: the character map text of a font, as the editor's map printing writes it.
#include <ostream>

#include "map_stream.h"
#include "tools/options.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

namespace kalvoset {

namespace {

constexpr const char* kMapHelp =
    "usage: kalvoset map FONT [OUT.MAP]\n"
    "Writes the character map of FONT (raw, PSF1, PSF2, or gzip-compressed PSF) as the editor's\n"
    "map printing does: every glyph drawn with @ and -, eight to a group, four groups to a page,\n"
    "lines ended by CR LF and pages by FF. Without OUT.MAP (or with -) the map goes to standard\n"
    "output. OUT.MAP is used as given.\n"
    "Exit status 0 on success, 1 with a one-line message on failure.\n";

}  // namespace

int run_map(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            Files& files) {
  const std::string command = "map";
  Result<ToolCommandLine> parsed = parse_tool_command_line(args, {});
  if (!parsed) return usage_failure(err, command, parsed.error().message);
  const ToolCommandLine& cl = *parsed;
  if (cl.help) {
    out << kMapHelp;
    return 0;
  }
  if (cl.positional.empty() || cl.positional.size() > 2) {
    return usage_failure(err, command,
                         cl.positional.empty() ? "needs the font file"
                                               : "takes the font file and at most one map file");
  }
  Result<FontFile> font = load_tool_font(files, cl.positional[0]);
  if (!font) return failure(err, command, font.error().message);
  const std::string map = map_stream(font->glyphs);
  if (cl.positional.size() == 1 || cl.positional[1] == "-") {
    out.write(map.data(), static_cast<std::streamsize>(map.size()));
    out.flush();
    if (!out) return failure(err, command, "cannot write the map to standard output");
    return 0;
  }
  if (Status saved = save_tool_file(files, cl.positional[1], map); !saved) {
    return failure(err, command, saved.error().message);
  }
  return 0;
}

}  // namespace kalvoset
