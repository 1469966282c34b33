// kalvoset convert: a font from one format into another.
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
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
    "  (any name ending in .gz is written gzip-compressed)\n"
    "The second form converts every FILE in one run into DIR, each named after its FILE "
    "with the extension of the format (.psf, .psfu, .bdf, .png, or .f16/.f14 for raw). A "
    "FILE that cannot be converted is told in one line and the others are converted.";

constexpr const char* kConvertFooter =
    "Exit status 0 on success, 1 with a one-line message when the conversion fails (in the "
    "second form: when any FILE was not converted), 2 for a wrong command line.";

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

// What the options ask of every font converted: the height, the Unicode table.
struct ConvertSettings {
  std::optional<int> height;
  // --unicode: none given, or the table to give (empty for "none").
  bool table_given = false;
  std::optional<UnicodeTable> table;
};

// The options as given on the command line.
struct GivenOptions {
  std::optional<std::string> height, unicode, to, out_dir;
  bool psf1 = false, psf2 = false;
};

// The settings from the options (a --unicode FILE read here, once for every font).
Result<ConvertSettings> convert_settings(const GivenOptions& given, Files& files) {
  ConvertSettings settings;
  if (given.height) settings.height = *given.height == "14" ? 14 : 16;
  if (const std::optional<std::string>& u = given.unicode) {
    settings.table_given = true;
    if (*u == "cp437") {
      settings.table = cp437_unicode_table();
    } else if (*u != "none") {
      Result<std::string> bytes = read_tool_file(files, *u, kMaxFontFileBytes + 1);
      if (!bytes) return Failure(std::move(bytes).error());
      Result<UnicodeTable> table = table_of(*bytes);
      if (!table) return fail(*u + ": " + table.error().message);
      settings.table = std::move(*table);
    }
  }
  return settings;
}

// The bytes of a font read from in_name, converted as the settings ask, in the form given.
Result<std::string> converted_bytes(FontFile font, const ConvertSettings& settings,
                                    const OutputForm& form, const std::string& in_name) {
  // The output is written afresh in its format: header fields and bytes after the data of
  // a PSF input are not carried over.
  font.psf = {};
  font.trailing.clear();
  // The Unicode table: a PSF input keeps its own unless told otherwise; a raw one gets
  // code page 437's.
  if (settings.table_given) {
    font.unicode = settings.table;
  } else if (font.format == FontFormat::Raw) {
    font.unicode = cp437_unicode_table();
  }
  if (settings.height) font = with_height(std::move(font), *settings.height);
  // A BDF font is named after the font: its own FAMILY_NAME, else the input's name.
  Result<std::string> bytes = write_font_as(font, form.format, family_of(in_name));
  if (bytes && form.gzip) bytes = gzip_compress(*bytes);
  return bytes;
}

// The first form once its command line is read: IN converted into OUT, or why not.
Status convert_one(const std::string& in_name, const std::string& out_name, const OutputForm& form,
                   const GivenOptions& given, Files& files) {
  Result<FontFile> loaded = load_tool_font(files, in_name);
  if (!loaded) return Failure(std::move(loaded).error());
  Result<ConvertSettings> settings = convert_settings(given, files);
  if (!settings) return Failure(std::move(settings).error());
  Result<std::string> bytes = converted_bytes(std::move(*loaded), *settings, form, in_name);
  if (!bytes) return fail(out_name + ": " + bytes.error().message);
  return save_tool_file(files, out_name, *bytes);
}

// ---- The batch form: --to=FORMAT --out-dir=DIR FILE... ----

// Fonts read and written before their files are committed together (their flushes and
// renames overlap): a group at a time, so that few files are open at once.
constexpr std::size_t kBatchGroup = 32;

std::optional<FontFormat> batch_format(const std::string& name) {
  if (name == "psf2") return FontFormat::Psf2;
  if (name == "psf1") return FontFormat::Psf1;
  if (name == "bdf") return FontFormat::Bdf;
  if (name == "png") return FontFormat::Png;
  if (name == "raw") return FontFormat::Raw;
  return std::nullopt;
}

// The name of a converted file: FILE's name without its folder, a ".gz" and its own
// extension, with the extension of the format ("Lat2-Terminus16.psf.gz" -> "Lat2-Terminus16.psf").
std::string batch_output_name(const std::string& path, FontFormat format, int height) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (ends_with(lower(name), ".gz")) name.erase(name.size() - 3);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  switch (format) {
    case FontFormat::Psf2:
      return name + ".psf";
    case FontFormat::Psf1:
      return name + ".psfu";
    case FontFormat::Bdf:
      return name + ".bdf";
    case FontFormat::Png:
      return name + ".png";
    default:
      return name + (height == 14 ? ".f14" : ".f16");
  }
}

// A file of the batch written and waiting for its rename.
struct PendingOutput {
  std::string in_name, out_name;
  Files::Writer writer;
};

int run_convert_batch(const CommandLine& cl, const GivenOptions& given,
                      const std::vector<std::string>& inputs, std::ostream& err, Files& files) {
  const std::string command = "convert";
  if (!given.to || !given.out_dir) {
    return cl.wrong(err, given.to ? "--to needs --out-dir" : "--out-dir needs --to");
  }
  if (given.psf1 || given.psf2) {
    return cl.wrong(err, "--to names the format; --psf1 and --psf2 are for OUT");
  }
  if (inputs.empty()) return cl.wrong(err, "needs the files to convert");
  const std::optional<FontFormat> format = batch_format(*given.to);
  if (!format) return cl.wrong(err, "--to takes psf2, psf1, bdf, png or raw");
  const std::string& out_dir = *given.out_dir;
  Result<ConvertSettings> read_settings = convert_settings(given, files);
  if (!read_settings) return failure(err, command, read_settings.error().message);
  const ConvertSettings& settings = *read_settings;
  std::error_code ec;
  if (!std::filesystem::is_directory(files.resolve(out_dir), ec)) {
    return failure(err, command, "--out-dir " + out_dir + " is not a folder");
  }
  const OutputForm form{*format, false};
  const std::string folder_prefix = out_dir.back() == '/' ? out_dir : out_dir + "/";

  std::size_t failed = 0;
  auto tell = [&](const std::string& text) {
    failure(err, command, text);
    ++failed;
  };
  std::map<std::string, std::string> written_from;  // output name -> the FILE it comes from
  std::set<std::string> folders;                    // where the renames were made
  Files::WriteOptions deferred;
  deferred.sync_folder = false;
  for (std::size_t group = 0; group < inputs.size(); group += kBatchGroup) {
    std::vector<PendingOutput> pending;
    for (std::size_t i = group; i < std::min(inputs.size(), group + kBatchGroup); ++i) {
      const std::string& in_name = inputs[i];
      Result<FontFile> font = load_tool_font(files, in_name);
      if (!font) {
        tell(font.error().message);
        continue;
      }
      const int height = settings.height.value_or(font->height);
      const std::string out_name = folder_prefix + batch_output_name(in_name, *format, height);
      if (const auto [at, added] = written_from.emplace(out_name, in_name); !added) {
        tell(in_name + ": " + out_name + " is already the conversion of " + at->second);
        continue;
      }
      Result<std::string> bytes = converted_bytes(std::move(*font), settings, form, in_name);
      if (!bytes) {
        tell(in_name + ": " + bytes.error().message);
        continue;
      }
      FileResult<Files::Writer> writer = files.begin_write(out_name, deferred);
      if (!writer) {
        tell("cannot write " + out_name + ": " + writer.error().reason());
        continue;
      }
      if (const FileStatus appended = writer->append(*bytes); !appended) {
        tell("cannot write " + out_name + ": " + appended.error().reason());
        continue;
      }
      writer->start_flush();
      pending.push_back({in_name, out_name, std::move(*writer)});
    }
    std::vector<Files::Writer*> writers;
    for (PendingOutput& output : pending) writers.push_back(&output.writer);
    const std::vector<std::string> group_folders = [&] {
      std::vector<std::string> names;
      for (const PendingOutput& output : pending) names.push_back(output.writer.folder());
      return names;
    }();
    const std::vector<FileStatus> commits = files.commit_together(writers);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (!commits[i]) {
        tell("cannot write " + pending[i].out_name + ": " + commits[i].error().reason());
      } else {
        folders.insert(group_folders[i]);
      }
    }
  }
  // The renames last once their folders are flushed: once for the whole batch.
  for (const std::string& folder : folders) {
    if (const FileStatus synced = files.sync_folder(folder); !synced) {
      tell("cannot flush " + folder + ": " + synced.error().reason());
    }
  }
  if (failed > 0) {
    err << "kalvoset convert: " << failed << " of " << inputs.size()
        << (inputs.size() == 1 ? " file" : " files") << " not converted\n";
    return 1;
  }
  return 0;
}

}  // namespace

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                Files& files) {
  if (const std::optional<ToolOutcome> plain = run_plain_convert(args, files)) {
    err << plain->message;
    return plain->status;
  }
  const std::string command = "convert";
  CommandLine cl(command, kConvertAbout, kConvertFooter);
  cl.usage({"IN OUT [--height] [--unicode] [--psf1|--psf2]",
            "--to --out-dir [--height] [--unicode] FILE..."});
  GivenOptions given;
  cl.value("--height", &given.height, "14|16",
           "the height of OUT; 14 -> 16 adds a blank row above and below every glyph, 16 -> 14 "
           "drops rows 15 and 16 (default: IN's height)",
           Spelled::WithBlank)
      .accept(one_of({"14", "16"}));
  cl.value("--unicode", &given.unicode, "cp437|none|FONT|TABLE",
           "the Unicode table of OUT (a PSF IN keeps its own table unless this option is given):\n"
           "cp437: the code page 437 table (the default for a raw IN)\n"
           "none: no Unicode table\n"
           "FONT: the table of another PSF font of 256 glyphs (say ./none for a file named "
           "none), e.g. to give a raw font back the table it came with\n"
           "TABLE: a table as text, as psfgettable writes it (0x041 U+0041 U+00c5)",
           Spelled::WithBlank);
  cl.flag("--psf1", &given.psf1, "write PSF version 1 whatever OUT's name says");
  cl.flag("--psf2", &given.psf2, "write PSF version 2 whatever OUT's name says");
  cl.value("--to", &given.to, "psf2|psf1|bdf|png|raw",
           "the second form: the format every FILE is converted to", Spelled::WithEquals)
      .accept(one_of({"psf2", "psf1", "bdf", "png", "raw"}));
  cl.value("--out-dir", &given.out_dir, "DIR",
           "the second form: the folder the converted files are written into", Spelled::WithEquals);
  std::vector<std::string> names;
  cl.positionals(&names);
  if (const std::optional<int> status = cl.parse_command(args, out, err)) return *status;
  if (given.psf1 && given.psf2) return cl.wrong(err, "give --psf1 or --psf2, not both");
  if (given.to || given.out_dir) return run_convert_batch(cl, given, names, err, files);
  if (names.size() != 2) {
    return cl.wrong(err, names.size() < 2 ? "needs the input and the output file"
                                          : "takes two files, the input and the output");
  }
  const std::string& in_name = names[0];
  const std::string& out_name = names[1];

  OutputForm form = output_form(out_name);
  for (const auto& [psf_given, version] :
       {std::pair{given.psf1, "--psf1"}, std::pair{given.psf2, "--psf2"}}) {
    if (!psf_given) continue;
    if (form.format == FontFormat::Bdf || form.format == FontFormat::Png) {
      return cl.wrong(err, std::string(version) + " does not go with a " +
                               (form.format == FontFormat::Bdf ? "BDF" : "PNG") + " output (" +
                               out_name + ")");
    }
    form.format = given.psf1 ? FontFormat::Psf1 : FontFormat::Psf2;
  }

  if (const Status converted = convert_one(in_name, out_name, form, given, files); !converted) {
    return failure(err, command, converted.error().message);
  }
  return 0;
}

std::optional<ToolOutcome> run_plain_convert(const std::vector<std::string>& args, Files& files) {
  // Anything the command-line reader could take as an option, or as the end of the options,
  // goes to it; so does an empty name, which it would report as it reports any other.
  const auto plain_name = [](const std::string& name) { return !name.empty() && name[0] != '-'; };
  if (args.size() != 3 || args[0] != "convert" || !plain_name(args[1]) || !plain_name(args[2])) {
    return std::nullopt;
  }
  const Status converted = convert_one(args[1], args[2], output_form(args[2]), {}, files);
  if (!converted) return ToolOutcome{1, failure_line("convert", converted.error().message)};
  return ToolOutcome{};
}

}  // namespace kalvoset
