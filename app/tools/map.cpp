// kalvoset map: the character map text of a font, as the editor's map printing writes it.
#include <ostream>

#include "map_stream.h"
#include "tools/command_line.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

namespace kalvoset {

namespace {

// Turns one font file into its character map text. The command line is settled first, then the
// font is loaded and the whole map built in memory, and only after that is anything written, so a
// font that fails to load leaves the destination untouched. Each failure ends the run with its own
// status and line on err.
constexpr const char* kMapAbout =
    "Writes the character map of FONT (raw, PSF1, PSF2, or gzip-compressed PSF) as the editor's "
    "map printing does: every glyph drawn with @ and -, eight to a group, four groups to a page, "
    "lines ended by CR LF and pages by FF. Without OUT.MAP (or with -) the map goes to standard "
    "output. OUT.MAP is used as given.";

constexpr const char* kMapFooter =
    "Exit status 0 on success, 1 with a one-line message when the map cannot be written, 2 for "
    "a wrong command line.";

}  // namespace

int run_map(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            Files& files) {
  const std::string command = "map";
  CommandLine cl(command, kMapAbout, kMapFooter);
  cl.usage({"FONT [OUT.MAP]"});
  std::vector<std::string> names;
  cl.positionals(&names);
  if (const std::optional<int> status = cl.parse_command(args, out, err)) return *status;
  // The reader collects the names without a limit of its own being set here, so the count is
  // checked before names[0] is touched.
  if (names.empty() || names.size() > 2) {
    return cl.wrong(err, names.empty() ? "needs the font file"
                                       : "takes the font file and at most one map file");
  }
  Result<FontFile> font = load_tool_font(files, names[0]);
  if (!font) return failure(err, command, font.error().message);
  const std::string map = map_stream(font->glyphs);
  if (names.size() == 1 || names[1] == "-") {
    out.write(map.data(), static_cast<std::streamsize>(map.size()));
    // Flushed before the stream is tested: a write that fails only when the buffer is emptied
    // would otherwise still give status 0.
    out.flush();
    if (!out) return failure(err, command, "cannot write the map to standard output");
    return 0;
  }
  if (Status saved = save_tool_file(files, names[1], map); !saved) {
    return failure(err, command, saved.error().message);
  }
  return 0;
}

}  // namespace kalvoset
