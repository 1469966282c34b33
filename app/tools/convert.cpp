// kalvoset convert: a font from one format into another.
#include <ostream>
#include <utility>

#include "kalvoset/base/utf8.h"
#include "kalvoset/formats/bdf.h"
#include "kalvoset/formats/font_convert.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/png_sheet.h"
#include "kalvoset/formats/psf.h"
#include "kalvoset/formats/raw.h"
#include "tools/command_line.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

namespace kalvoset {

namespace {

constexpr const char* kConvertAbout =
    "Converts a font of 256 glyphs 8 pixels wide and 14 or 16 rows high.\n"
    "IN is known by its content: a raw font by its size (4096 bytes: 8x16, 3584 bytes: 8x14), "
    "PSF1 and PSF2 by their magic numbers, BDF by its STARTFONT line, any of them "
    "gzip-compressed. A file of a raw font's size is a raw font unless its name ends in .psf, "
    ".psfu, .bdf or .gz.\n"
    "OUT's format comes from its name:\n"
    "  .psf   .psf.gz     PSF2 (version 2), with a Unicode table\n"
    "  .psfu  .psfu.gz    PSF1 (version 1), with a Unicode table\n"
    "  .bdf               BDF 2.1: glyphs encoded by their Unicode characters, named uniXXXX,\n"
    "                     the font named after IN (a BDF IN keeps its name and comments)\n"
    "  .png               a 16 x 16 sheet of the glyphs with a one-pixel grid\n"
    "  anything else      a raw font (no header, no table)\n"
    "  (any name ending in .gz is written gzip-compressed)";

constexpr const char* kConvertFooter =
    "Exit status 0 on success, 1 with a one-line message when the conversion fails, 2 for a "
    "wrong command line.";

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The file's name without its folder and without everything from its first dot on.
std::string family_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.find('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

// The output format that OUT's name asks for, and whether it is compressed.
struct OutputForm {
  FontFormat format = FontFormat::Raw;
  bool gzip = false;
};

OutputForm output_form(const std::string& out_name) {
  std::string ext_name = lower(out_name);
  OutputForm form;
  form.gzip = ends_with(ext_name, ".gz");
  if (form.gzip) ext_name.erase(ext_name.size() - 3);
  if (ends_with(ext_name, ".psf")) {
    form.format = FontFormat::Psf2;
  } else if (ends_with(ext_name, ".psfu")) {
    form.format = FontFormat::Psf1;
  } else if (ends_with(ext_name, ".bdf")) {
    form.format = FontFormat::Bdf;
  } else if (ends_with(ext_name, ".png")) {
    form.format = FontFormat::Png;
  }
  return form;
}

// Whether the bytes can be a text: no NUL and valid UTF-8.
bool looks_like_text(std::string_view bytes) {
  return bytes.find('\0') == std::string_view::npos && utf8_decode(bytes).has_value();
}

// The table that --unicode FILE gives: a PSF font's (plain or compressed), or a table text as
// psfgettable writes it.
Result<UnicodeTable> table_of(std::string_view bytes) {
  if (is_psf1(bytes) || is_psf2(bytes) || is_gzip(bytes) || !looks_like_text(bytes)) {
    return read_psf_unicode_table(bytes, 256);
  }
  return parse_unicode_table_text(bytes, 256);
}

}  // namespace

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                Files& files) {
  const std::string command = "convert";
  CommandLine cl(command, kConvertAbout, kConvertFooter);
  cl.usage({"IN OUT [--height] [--unicode] [--psf1|--psf2]"});
  std::optional<std::string> height_given, unicode;
  bool psf1 = false, psf2 = false;
  cl.value("--height", &height_given, "14|16",
           "the height of OUT; 14 -> 16 adds a blank row above and below every glyph, 16 -> 14 "
           "drops rows 15 and 16 (default: IN's height)",
           Spelled::WithBlank)
      .accept(one_of({"14", "16"}));
  cl.value("--unicode", &unicode, "cp437|none|FONT|TABLE",
           "the Unicode table of OUT (a PSF IN keeps its own table unless this option is given):\n"
           "cp437: the code page 437 table (the default for a raw IN)\n"
           "none: no Unicode table\n"
           "FONT: the table of another PSF font of 256 glyphs (say ./none for a file named "
           "none), e.g. to give a raw font back the table it came with\n"
           "TABLE: a table as text, as psfgettable writes it (0x041 U+0041 U+00c5)",
           Spelled::WithBlank);
  cl.flag("--psf1", &psf1, "write PSF version 1 whatever OUT's name says");
  cl.flag("--psf2", &psf2, "write PSF version 2 whatever OUT's name says");
  std::vector<std::string> names;
  cl.positionals(&names);
  const Result<CommandLine::Outcome> parsed =
      cl.parse(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!parsed) return cl.wrong(err, parsed.error().message);
  if (*parsed == CommandLine::Outcome::Help) {
    out << cl.help();
    return 0;
  }
  if (names.size() != 2) {
    return cl.wrong(err, names.size() < 2 ? "needs the input and the output file"
                                          : "takes two files, the input and the output");
  }
  const std::string& in_name = names[0];
  const std::string& out_name = names[1];

  std::optional<int> height;
  if (height_given) height = *height_given == "14" ? 14 : 16;
  if (psf1 && psf2) return cl.wrong(err, "give --psf1 or --psf2, not both");
  OutputForm form = output_form(out_name);
  for (const auto& [given, version] : {std::pair{psf1, "--psf1"}, std::pair{psf2, "--psf2"}}) {
    if (!given) continue;
    if (form.format == FontFormat::Bdf || form.format == FontFormat::Png) {
      return cl.wrong(err, std::string(version) + " does not go with a " +
                               (form.format == FontFormat::Bdf ? "BDF" : "PNG") + " output (" +
                               out_name + ")");
    }
    form.format = psf1 ? FontFormat::Psf1 : FontFormat::Psf2;
  }

  Result<FontFile> loaded = load_tool_font(files, in_name);
  if (!loaded) return failure(err, command, loaded.error().message);
  FontFile font = std::move(*loaded);
  // The output is written afresh in its format: header fields and bytes after the data of
  // a PSF input are not carried over.
  font.psf = {};
  font.trailing.clear();

  // The Unicode table: a PSF input keeps its own unless told otherwise; a raw one gets
  // code page 437's.
  if (const std::optional<std::string>& u = unicode) {
    if (*u == "cp437") {
      font.unicode = cp437_unicode_table();
    } else if (*u == "none") {
      font.unicode.reset();
    } else {
      Result<std::string> bytes = read_tool_file(files, *u, kMaxFontFileBytes + 1);
      if (!bytes) return failure(err, command, bytes.error().message);
      Result<UnicodeTable> table = table_of(*bytes);
      if (!table) return failure(err, command, *u + ": " + table.error().message);
      font.unicode = std::move(*table);
    }
  } else if (font.format == FontFormat::Raw) {
    font.unicode = cp437_unicode_table();
  }
  if (height) font = with_height(std::move(font), *height);

  // A BDF font is named after the font: its own FAMILY_NAME, else the input's name.
  Result<std::string> bytes = write_font_as(font, form.format, family_of(in_name));
  if (!bytes) return failure(err, command, out_name + ": " + bytes.error().message);
  if (form.gzip) {
    bytes = gzip_compress(*bytes);
    if (!bytes) return failure(err, command, out_name + ": " + bytes.error().message);
  }
  if (Status saved = save_tool_file(files, out_name, *bytes); !saved) {
    return failure(err, command, saved.error().message);
  }
  return 0;
}

}  // namespace kalvoset
