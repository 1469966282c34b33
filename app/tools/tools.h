// The program's command-line tools beside the editor: convert (raw, PSF1, PSF2, BDF, PNG),
// map (the character map text), render (a text drawn with a font as a VGA screen shows it)
// and recover (the recovery copies). One file per tool; every tool reads its command line
// with command_line.h.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvoset/console/files.h"
#include "kalvoset/formats/unicode_table.h"
#include "kalvoset/recovery/store.h"
#include "run.h"

namespace kalvoset {

// Runs `kalvoset convert|map|render|recover ...` when args[0] names one of them; std::nullopt
// when it does not (the editor then runs). Exit status 0 on success; 1 with a one-line message
// on err that names the file and the reason when the work fails; 2 with a one-line message
// that names the wrong argument for a wrong command line.
std::optional<int> run_cli_command(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err, const RunEnv& env);

// The same with the file services given (relative names are taken from their base).
int run_cli_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    Files& files);

bool is_cli_command(const std::string& name);

// What a tool run without streams gives: its exit status and the text for the standard error
// (empty when there is none).
struct ToolOutcome {
  int status = 0;
  std::string message;
};

// `kalvoset convert IN OUT` without options (IN and OUT neither empty nor starting with "-"),
// run without the command-line reader: that form is what a script runs once per font, and the
// reader sets up the C++ locale, which costs about as long as the conversion itself. It does
// what run_convert does with the same arguments (same output, messages and status).
// std::nullopt for any other command line.
std::optional<ToolOutcome> run_plain_convert(const std::vector<std::string>& args, Files& files);

// The commands the program runs before it sets up its standard streams (run_plain_convert's,
// with the process's own folder); std::nullopt for every other command line, which
// run_kalvoset runs.
std::optional<ToolOutcome> run_without_streams(const std::vector<std::string>& args);

// The tools, each given its whole command line (args[0] its name).
int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                Files& files);
int run_map(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            Files& files);
int run_render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Files& files);
int run_recover(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                RecoveryStore& store, Files& files);

// A text as the rows of glyph codes that render shows: lines at LF (CR LF too), tabs every 8
// columns, at most 25 rows of 80. A text in valid UTF-8 with characters beyond ASCII is read
// as characters and each one shown with the glyph the table gives it (the last glyph listing
// it; control characters as their own codes; others as "?"); any other text's bytes are the
// glyph codes themselves.
std::vector<std::string> screen_text_rows(std::string_view text, const UnicodeTable& table);

}  // namespace kalvoset
