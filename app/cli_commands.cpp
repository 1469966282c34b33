// convert, map and render: the font tools of the command line.
#include "cli_commands.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <utility>

#include "font_formats.h"
#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"
#include "kalvoset/recovery/recover_command.h"
#include "map_stream.h"

namespace kalvoset {

namespace {

// The names, heights and defaults promised here are decided in run_convert. A change to its parse
// lists or its chain of name endings needs the same change in this text.
constexpr const char* kConvertHelp =
    "usage: kalvoset convert IN OUT [--height 14|16] [--unicode cp437|none|FONT] [--psf1|--psf2]\n"
    "Converts a font of 256 glyphs 8 pixels wide and 14 or 16 rows high.\n"
    "IN is known by its content: a raw font by its size (4096 bytes: 8x16, 3584 bytes: 8x14),\n"
    "PSF1 and PSF2 by their magic numbers, and either of them gzip-compressed.\n"
    "OUT's format comes from its name:\n"
    "  .psf   .psf.gz     PSF2 (version 2), with a Unicode table\n"
    "  .psfu  .psfu.gz    PSF1 (version 1), with a Unicode table\n"
    "  .bdf               BDF 2.1: glyphs encoded by their Unicode characters, named uniXXXX\n"
    "  .png               a 16 x 16 sheet of the glyphs with a one-pixel grid\n"
    "  anything else      a raw font (no header, no table)\n"
    "  (any name ending in .gz is written gzip-compressed)\n"
    "  --height 14|16     the height of OUT; 14 -> 16 adds a blank row above and below every\n"
    "                     glyph, 16 -> 14 drops rows 15 and 16 (default: IN's height)\n"
    "  --unicode cp437    the code page 437 table (the default for a raw IN; a PSF IN keeps\n"
    "                     its own table unless this option is given)\n"
    "  --unicode none     no Unicode table\n"
    "  --unicode FONT     the table of another PSF font of 256 glyphs (say ./none for a file\n"
    "                     named none), e.g. to give a raw font back the table it came with\n"
    "  --psf1, --psf2     write that PSF version whatever OUT's name says\n"
    "Exit status 0 on success, 1 with a one-line message on failure.\n";

constexpr const char* kMapHelp =
    "usage: kalvoset map FONT [OUT.MAP]\n"
    "Writes the character map of FONT (raw, PSF1, PSF2, or gzip-compressed PSF) as the editor's\n"
    "map printing does: every glyph drawn with @ and -, eight to a group, four groups to a page,\n"
    "lines ended by CR LF and pages by FF. Without OUT.MAP (or with -) the map goes to standard\n"
    "output. OUT.MAP is used as given.\n"
    "Exit status 0 on success, 1 with a one-line message on failure.\n";

constexpr const char* kRenderHelp =
    "usage: kalvoset render FONT TEXT-FILE OUT.png [--colour W/N]\n"
    "Draws the text with FONT as a VGA text screen of 80 x 25 shows it (640 x 400 pixels for\n"
    "a 16-row font, 640 x 350 for a 14-row font as on an EGA).\n"
    "The text's bytes are the glyph codes (code page 437 for a raw font). A text in UTF-8\n"
    "with characters beyond ASCII is read as characters: each is shown with its glyph in\n"
    "FONT's Unicode table (a PSF font's own, else code page 437's), a character without one\n"
    "as ?. Lines end at LF (CR LF too), tabs stop every 8 columns, lines are cut at 80\n"
    "columns and the text at 25 lines.\n"
    "  --colour SETTING   foreground/background, as W/N (the default), W+/B or GR+/B\n"
    "Exit status 0 on success, 1 with a one-line message on failure.\n";

// Holds one command's arguments, sorted by parse into positional names and options. The commands
// check the number of names and the option values themselves, since parse knows only which options
// exist and which of them take a value.
class CommandLine {
 public:
  explicit CommandLine(std::string command) : command_(std::move(command)) {}
  const std::string& command() const { return command_; }

  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a switch)
  bool help = false;

  // Splits args (after the command's name). Options with a value take "--name=V" or
  // "--name V"; "--" ends the options.
  bool parse(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
             const std::vector<std::string>& switches, std::string* error) {
    // Counting starts at 1 because args[0] is the command's own name.
    bool options_done = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // A lone "-" is shorter than two characters and so counts as a name, which lets map take it
      // for standard output.
      if (options_done || arg.size() < 2 || arg[0] != '-') {
        positional.push_back(arg);
        continue;
      }
      if (arg == "--") {
        options_done = true;
        continue;
      }
      // Help does not end the parsing: an unknown option further on still makes parse fail, and
      // the caller then reports that instead of showing the help.
      if (arg == "--help" || arg == "-h") {
        help = true;
        continue;
      }
      // Without '=' the position is npos and substr gives the whole argument. "--height=14" splits
      // into "--height" and "14".
      const std::size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      if (std::find(with_value.begin(), with_value.end(), name) != with_value.end()) {
        if (eq != std::string::npos) {
          options.emplace_back(name, arg.substr(eq + 1));
        } else if (i + 1 < args.size()) {
          // The next argument is taken whatever it looks like, so "--unicode --psf1" makes
          // "--psf1" the value. Stepping i keeps it from being read again as an option.
          options.emplace_back(name, args[++i]);
        } else {
          *error = "option " + name + " needs a value";
          return false;
        }
        // Refuses "--height=" as well as an empty next argument. An empty string among the options
        // therefore stands only for a switch.
        if (options.back().second.empty()) {
          *error = "option " + name + " needs a value";
          return false;
        }
      } else if (eq == std::string::npos &&
                 std::find(switches.begin(), switches.end(), name) != switches.end()) {
        // A switch is accepted only without '='; "--psf1=x" ends up as an unknown option.
        options.emplace_back(name, "");
      } else {
        *error = "unknown option '" + arg + "'";
        return false;
      }
    }
    return true;
  }

  // The last one given wins: "--height 14 --height 16" yields "16". A switch yields an empty
  // string, which is still a value, and has() relies on that to tell it from an absent option.
  std::optional<std::string> value(const std::string& name) const {
    std::optional<std::string> last;
    for (const auto& [n, v] : options) {
      if (n == name) last = v;
    }
    return last;
  }
  bool has(const std::string& name) const { return value(name).has_value(); }

 private:
  std::string command_;
};

// Writes the one-line failure message and gives the failure status.
int failure(std::ostream& err, const std::string& command, const std::string& text) {
  err << "kalvoset " << command << ": " << text << "\n";
  return 1;
}

// For mistakes in the command line itself: the message also points to the command's help. The
// status is 1, as for other failures.
int usage_failure(std::ostream& err, const std::string& command, const std::string& text) {
  err << "kalvoset " << command << ": " << text << " (see kalvoset " << command << " --help)\n";
  return 1;
}

// Changes only the ASCII letters, whatever the locale, so the bytes of UTF-8 characters in a file
// name stay as they are.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The size test must come first, since the unsigned subtraction would wrap round for a tail
  // longer than s.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The file's name without its folder and without everything from its first dot on.
std::string family_of(const std::string& path) {
  // "out/my.font.bdf" gives "my". A dot in first place does not count, so ".bdf" stays whole
  // instead of leaving an empty name.
  const std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

// Reads a font file in any of the formats read; false and a message on err.
bool load_font(Files& files, const std::string& command, const std::string& name, FontData* font,
               std::ostream& err, int* status) {
  FileError ferr;
  // One byte more than the limit is asked for, so that a file that is too large can be told from
  // one that just fits.
  std::optional<std::string> bytes = files.read(name, kMaxFontFileBytes + 1, &ferr);
  if (!bytes) {
    *status = failure(err, command, "cannot read " + name + ": " + ferr.reason());
    return false;
  }
  if (bytes->size() > kMaxFontFileBytes) {
    *status = failure(err, command, name + ": too large to be a font");
    return false;
  }
  std::string why;
  std::optional<FontData> read = read_font(*bytes, &why);
  if (!read) {
    *status = failure(err, command, name + ": " + why);
    return false;
  }
  *font = std::move(*read);
  return true;
}

// Follows the same contract as load_font: on failure the message is already on err and *status is
// set, so the caller has only to return it.
bool save(Files& files, const std::string& command, const std::string& name,
          const std::string& bytes, std::ostream& err, int* status) {
  FileError ferr;
  if (!files.write(name, bytes, &ferr)) {
    *status = failure(err, command, "cannot write " + name + ": " + ferr.reason());
    return false;
  }
  return true;
}

// ---- convert ----

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                Files& files) {
  // The arguments and the output format are settled before a file is read, and the result is built
  // whole in memory before it is saved. A usage mistake or a failed conversion therefore never
  // touches OUT.
  CommandLine cl("convert");
  std::string error;
  if (!cl.parse(args, {"--height", "--unicode"}, {"--psf1", "--psf2"}, &error)) {
    return usage_failure(err, cl.command(), error);
  }
  if (cl.help) {
    out << kConvertHelp;
    return 0;
  }
  if (cl.positional.size() != 2) {
    return usage_failure(err, cl.command(),
                         cl.positional.size() < 2 ? "needs the input and the output file"
                                                  : "takes two files, the input and the output");
  }
  const std::string& in_name = cl.positional[0];
  const std::string& out_name = cl.positional[1];

  // Empty means that the input's height is kept.
  std::optional<int> height;
  if (const auto h = cl.value("--height")) {
    if (*h != "14" && *h != "16") {
      return usage_failure(err, cl.command(), "--height takes 14 or 16, not '" + *h + "'");
    }
    height = *h == "14" ? 14 : 16;
  }
  if (cl.has("--psf1") && cl.has("--psf2")) {
    return usage_failure(err, cl.command(), "give --psf1 or --psf2, not both");
  }

  // The output format from OUT's name.
  std::string ext_name = lower(out_name);
  // The ending is taken off so that the name beneath it picks the format: "A.PSFU.GZ" becomes
  // "a.psfu", a PSF1 font to be compressed at the end. Only the lowered copy is cut, and the file
  // is written under the name as given.
  const bool gzip = ends_with(ext_name, ".gz");
  if (gzip) ext_name.erase(ext_name.size() - 3);
  FontFormat format = FontFormat::Raw;
  if (ends_with(ext_name, ".psf")) {
    format = FontFormat::Psf2;
  } else if (ends_with(ext_name, ".psfu")) {
    format = FontFormat::Psf1;
  } else if (ends_with(ext_name, ".bdf")) {
    format = FontFormat::Bdf;
  } else if (ends_with(ext_name, ".png")) {
    format = FontFormat::Png;
  }
  // At most one of the two switches is present here, so the order of the loop does not matter.
  // "--psf2" turns the raw format of "x.f16" into PSF2, but a BDF or PNG name is refused.
  for (const char* version : {"--psf1", "--psf2"}) {
    if (!cl.has(version)) continue;
    if (format == FontFormat::Bdf || format == FontFormat::Png) {
      return usage_failure(err, cl.command(),
                           std::string(version) + " does not go with a " +
                               (format == FontFormat::Bdf ? "BDF" : "PNG") + " output (" +
                               out_name + ")");
    }
    format = std::string(version) == "--psf1" ? FontFormat::Psf1 : FontFormat::Psf2;
  }

  int status = 1;
  FontData font;
  if (!load_font(files, cl.command(), in_name, &font, err, &status)) return status;

  // The Unicode table: a PSF input keeps its own unless told otherwise; a raw one gets
  // code page 437's.
  if (const auto u = cl.value("--unicode")) {
    // The words cp437 and none are tested before the value is taken as a file name, which is why a
    // file called none has to be given as ./none.
    if (*u == "cp437") {
      font.unicode = cp437_unicode_table();
    } else if (*u == "none") {
      font.unicode.reset();
    } else {
      FileError ferr;
      std::optional<std::string> bytes = files.read(*u, kMaxFontFileBytes + 1, &ferr);
      if (!bytes) return failure(err, cl.command(), "cannot read " + *u + ": " + ferr.reason());
      std::string why;
      std::optional<UnicodeTable> table = read_unicode_table(*bytes, &why);
      if (!table) return failure(err, cl.command(), *u + ": " + why);
      font.unicode = std::move(*table);
    }
  } else if (font.format == FontFormat::Raw) {
    font.unicode = cp437_unicode_table();
  }
  // The height is changed before the switch below, so each output format gets the glyphs at their
  // final height.
  if (height) font = with_height(std::move(font), *height);

  std::string bytes;
  switch (format) {
    case FontFormat::Raw:
      bytes = font.image;
      break;
    // The PSF1 and PNG writers can refuse a font and say why in error. The PSF2 and BDF writers
    // give their bytes directly.
    case FontFormat::Psf1: {
      std::optional<std::string> psf = write_psf1(font, &error);
      if (!psf) return failure(err, cl.command(), out_name + ": " + error);
      bytes = std::move(*psf);
      break;
    }
    case FontFormat::Psf2:
      bytes = write_psf2(font);
      break;
    case FontFormat::Bdf:
      bytes = write_bdf(font, family_of(out_name));
      break;
    case FontFormat::Png: {
      std::optional<std::string> png = write_png_sheet(font, &error);
      if (!png) return failure(err, cl.command(), out_name + ": " + error);
      bytes = std::move(*png);
      break;
    }
  }
  // Compression comes last and works on the finished bytes, so it goes with every format,
  // "sheet.png.gz" included.
  if (gzip) {
    std::optional<std::string> packed = gzip_compress(bytes, &error);
    if (!packed) return failure(err, cl.command(), out_name + ": " + error);
    bytes = std::move(*packed);
  }
  if (!save(files, cl.command(), out_name, bytes, err, &status)) return status;
  return 0;
}

// ---- map ----

int run_map(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            Files& files) {
  CommandLine cl("map");
  std::string error;
  // With both lists empty, --help and -h are the only options accepted.
  if (!cl.parse(args, {}, {}, &error)) return usage_failure(err, cl.command(), error);
  if (cl.help) {
    out << kMapHelp;
    return 0;
  }
  if (cl.positional.empty() || cl.positional.size() > 2) {
    return usage_failure(err, cl.command(),
                         cl.positional.empty() ? "needs the font file"
                                               : "takes the font file and at most one map file");
  }
  int status = 1;
  FontData font;
  if (!load_font(files, cl.command(), cl.positional[0], &font, err, &status)) return status;
  const std::string map = map_stream(font.image);
  // The map is written as a counted block, with its CR LF and FF bytes in place. The flush comes
  // before the test because a buffered stream may notice a failed write only then.
  if (cl.positional.size() == 1 || cl.positional[1] == "-") {
    out.write(map.data(), static_cast<std::streamsize>(map.size()));
    out.flush();
    if (!out) return failure(err, cl.command(), "cannot write the map to standard output");
    return 0;
  }
  if (!save(files, cl.command(), cl.positional[1], map, err, &status)) return status;
  return 0;
}

// ---- render ----

}  // namespace

// Turns a text into rows of glyph codes, one byte for each screen cell, at most kRows rows of
// kCols cells. The characters are gathered first, either decoded from UTF-8 or taken byte by byte,
// and one loop then lays out both kinds.
std::vector<std::string> screen_text_rows(std::string_view text, const UnicodeTable& table) {
  std::u32string chars;
  const std::optional<std::u32string> decoded = utf8_decode(text);
  // Plain ASCII counts as bytes although it is valid UTF-8, so its codes go to the screen without
  // the table. Text that does not decode, such as a lone code page 437 byte 0x82, is read as bytes
  // too.
  const bool utf8 = decoded && std::any_of(decoded->begin(), decoded->end(),
                                           [](char32_t ch) { return ch > 0x7F; });
  std::map<char32_t, int> glyph_of;
  if (utf8) {
    chars = *decoded;
    if (!chars.empty() && chars.front() == 0xFEFF) chars.erase(chars.begin());  // BOM
    // A character listed for several glyphs shows the last of them, as on the console.
    for (std::size_t g = 0; g < table.size() && g < 256; ++g) {
      // Going through the glyphs in rising order lets a later one overwrite an earlier one.
      for (char32_t ch : table[g].singles) glyph_of[ch] = static_cast<int>(g);
    }
  } else {
    // The cast to an unsigned byte keeps 0x80 to 0xFF as 128 to 255. A signed char would widen to
    // a huge char32_t value.
    for (char c : text) chars.push_back(static_cast<std::uint8_t>(c));
  }
  // Falls back to code 63 when the table has no question mark. This matters only for UTF-8 text,
  // as bytes are never looked up.
  const auto question = glyph_of.find(U'?');
  const int missing = question != glyph_of.end() ? question->second : '?';
  // There is one row from the start, so rows.back() is valid and an empty text gives a single
  // empty row. The loop stops once a row too many has been opened, and the resize below drops that
  // row.
  std::vector<std::string> rows(1);
  for (std::size_t i = 0; i < chars.size() && rows.size() <= Adapter::kRows; ++i) {
    const char32_t ch = chars[i];
    if (ch == '\n') {
      rows.emplace_back();
      continue;
    }
    std::string& row = rows.back();
    // Only a CR directly before LF is skipped. A lone CR goes on to the branches below and takes
    // up a cell.
    if (ch == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') {
      // the CR of a CR LF line end
    } else if (ch == '\t') {
      // The blank is added before the test, so a tab always moves on: from column 3 it adds five
      // blanks to reach 8, and from column 8 it adds eight to reach 16.
      do row.push_back(' ');
      while (row.size() % 8 != 0);
    } else if (!utf8) {
      row.push_back(static_cast<char>(ch));
    } else {
      // The table comes first, then the control codes, then the question mark. With code page
      // 437's table, é is found at glyph 130 and stored as byte 0x82.
      const auto found = glyph_of.find(ch);
      // Control characters stand for their own codes, as the bytes of a text do.
      const int code = found != glyph_of.end() ? found->second
                       : ch < 0x20             ? static_cast<int>(ch)
                                               : missing;
      row.push_back(static_cast<char>(code));
    }
  }
  if (rows.size() > Adapter::kRows) rows.resize(Adapter::kRows);
  for (std::string& row : rows) {
    // Rows grow freely while they are laid out and are cut only here, so what lies past the last
    // column is dropped and not carried to the next row.
    if (row.size() > Adapter::kCols) row.resize(Adapter::kCols);
  }
  return rows;
}

namespace {

int run_render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Files& files) {
  // The colour is checked before the files are read, and the picture is drawn and encoded in
  // memory, so OUT.png is written only when everything before it has worked.
  CommandLine cl("render");
  std::string error;
  if (!cl.parse(args, {"--colour", "--color"}, {}, &error)) {
    return usage_failure(err, cl.command(), error);
  }
  if (cl.help) {
    out << kRenderHelp;
    return 0;
  }
  if (cl.positional.size() != 3) {
    return usage_failure(err, cl.command(), "needs the font, the text file and the PNG file");
  }
  std::string colour = "W/N";
  // The spellings are tried in this order, not in that of the command line, so --color wins when
  // both are given.
  for (const char* name : {"--colour", "--color"}) {
    if (const auto c = cl.value(name)) {
      if (!parse_colour(*c)) {
        return usage_failure(err, cl.command(), "not a colour setting: '" + *c + "'");
      }
      colour = *c;
    }
  }
  const std::string& font_name = cl.positional[0];
  const std::string& text_name = cl.positional[1];
  const std::string& png_name = cl.positional[2];
  int status = 1;
  FontData font;
  if (!load_font(files, cl.command(), font_name, &font, err, &status)) return status;
  FileError ferr;
  // 25 lines of 80 columns are far less than this; the rest of a longer file is not shown.
  constexpr std::size_t kTextBytes = 1u << 20;
  std::optional<std::string> text = files.read(text_name, kTextBytes, &ferr);
  if (!text) return failure(err, cl.command(), "cannot read " + text_name + ": " + ferr.reason());

  // A 14-row font shows as on an EGA, whose 80 x 25 text mode has 14-row cells. The font
  // goes in through the font library and the text through the console, as in the editor.
  Adapter adapter(font.height == 14 ? AdapterKind::EgaOnly : AdapterKind::Vga);
  FontLib lib(adapter);
  lib.load_image(font.image);
  Console con(adapter, nullptr);
  con.set_colour(colour);
  con.clear();
  const std::vector<std::string> rows =
      screen_text_rows(*text, font.unicode ? *font.unicode : cp437_unicode_table());
  // The rows are already cut to the screen's size, so each write stays within its own line.
  for (std::size_t r = 0; r < rows.size(); ++r) con.write_at(static_cast<int>(r), 0, rows[r]);
  con.set_cursor(0);
  Frame frame;
  render_frame(adapter, frame, false);
  std::optional<std::string> png = encode_png(frame, &error);
  if (!png) return failure(err, cl.command(), png_name + ": " + error);
  if (!save(files, cl.command(), png_name, *png, err, &status)) return status;
  return 0;
}

// An environment variable as the run sees it (RunEnv::env, else the process's own).
std::optional<std::string> env_value(const RunEnv& env, const std::string& name) {
  // Once a map is given it is the whole environment: a name missing from it counts as unset, and
  // the process's own variables are not consulted.
  if (env.env) {
    const auto it = env.env->find(name);
    if (it == env.env->end()) return std::nullopt;
    return it->second;
  }
  const char* v = std::getenv(name.c_str());
  // A null pointer must not reach the std::string constructor. A variable set to nothing still
  // comes back as an empty string, distinct from an unset one.
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

}  // namespace

// Each name here needs a branch in one of the two run_cli_command functions, because the first of
// them runs render for whatever it does not recognise.
bool is_cli_command(const std::string& name) {
  return name == "convert" || name == "map" || name == "render" || name == "recover";
}

int run_cli_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    Files& files) {
  // The caller must have checked the name already. This form has no recovery store, so recover is
  // handled in the overload below.
  if (args.empty()) return 1;
  if (args[0] == "convert") return run_convert(args, out, err, files);
  if (args[0] == "map") return run_map(args, out, err, files);
  return run_render(args, out, err, files);
}

std::optional<int> run_cli_command(const std::vector<std::string>& args, std::ostream& out,
                                   std::ostream& err, const RunEnv& env) {
  // An empty result means that the arguments name no command-line tool, which is different from a
  // tool that ran and gave status 0.
  if (args.empty() || !is_cli_command(args[0])) return std::nullopt;
  Files files;
  // The base folder is set before either branch hands files on, so all the commands work from the
  // run's own folder.
  files.set_base(env.cwd);
  if (args[0] == "recover") {
    // The store is made for recover alone, and its folder is looked up through env_value, so a run
    // with a map of variables uses that map here too.
    RecoveryStore store(RecoveryStore::folder_from(
        [&env](const std::string& name) { return env_value(env, name); }));
    return run_recover_command(args, out, err, store, files);
  }
  return run_cli_command(args, out, err, files);
}

}  // namespace kalvoset
