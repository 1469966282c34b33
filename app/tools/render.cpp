// kalvoset render: a text drawn with a font on an 80 x 25 text screen, as a PNG picture.
#include <algorithm>
#include <map>
#include <ostream>

#include "kalvoset/base/utf8.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/platform/adapter.h"
#include "kalvoset/platform/renderer.h"
#include "tools/command_line.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

namespace kalvoset {

namespace {

constexpr const char* kRenderAbout =
    "Draws the text with FONT as a VGA text screen of 80 x 25 shows it (640 x 400 pixels for a "
    "16-row font, 640 x 350 for a 14-row font as on an EGA).\n"
    "The text's bytes are the glyph codes (code page 437 for a raw font). A text in UTF-8 with "
    "characters beyond ASCII is read as characters: each is shown with its glyph in FONT's "
    "Unicode table (a PSF font's own, else code page 437's), a character without one as ?. "
    "Lines end at LF (CR LF too), tabs stop every 8 columns, lines are cut at 80 columns and the "
    "text at 25 lines.";

constexpr const char* kRenderFooter =
    "Exit status 0 on success, 1 with a one-line message when the picture cannot be made, 2 for "
    "a wrong command line.";

}  // namespace

std::vector<std::string> screen_text_rows(std::string_view text, const UnicodeTable& table) {
  std::u32string chars;
  const std::optional<std::u32string> decoded = utf8_decode(text);
  const bool utf8 = decoded && std::any_of(decoded->begin(), decoded->end(),
                                           [](char32_t ch) { return ch > 0x7F; });
  std::map<char32_t, int> glyph_of;
  if (utf8) {
    chars = *decoded;
    if (!chars.empty() && chars.front() == 0xFEFF) chars.erase(chars.begin());  // BOM
    // A character listed for several glyphs shows the last of them, as on the console.
    for (std::size_t g = 0; g < table.size() && g < 256; ++g) {
      for (char32_t ch : table[g].singles) glyph_of[ch] = static_cast<int>(g);
    }
  } else {
    for (char c : text) chars.push_back(static_cast<std::uint8_t>(c));
  }
  const auto question = glyph_of.find(U'?');
  const int missing = question != glyph_of.end() ? question->second : '?';
  std::vector<std::string> rows(1);
  for (std::size_t i = 0; i < chars.size() && rows.size() <= Adapter::kRows; ++i) {
    const char32_t ch = chars[i];
    if (ch == '\n') {
      rows.emplace_back();
      continue;
    }
    std::string& row = rows.back();
    if (ch == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') {
      // the CR of a CR LF line end
    } else if (ch == '\t') {
      do row.push_back(' ');
      while (row.size() % 8 != 0);
    } else if (!utf8) {
      row.push_back(static_cast<char>(ch));
    } else {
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
    if (row.size() > Adapter::kCols) row.resize(Adapter::kCols);
  }
  return rows;
}

int run_render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               Files& files) {
  const std::string command = "render";
  CommandLine cl(command, kRenderAbout, kRenderFooter);
  cl.usage({"FONT TEXT-FILE OUT.png [--colour]"});
  std::optional<std::string> colour_given;
  cl.value("--colour,--color", &colour_given, "SETTING",
           "foreground/background, as W/N (the default), W+/B or GR+/B", Spelled::WithBlank)
      .accept([](const std::string& value) {
        return parse_colour(value) ? std::string() : "is not a colour setting: '" + value + "'";
      });
  std::vector<std::string> names;
  cl.positionals(&names);
  if (const std::optional<int> status = cl.parse_command(args, out, err)) return *status;
  if (names.size() != 3) {
    return cl.wrong(err, "needs the font, the text file and the PNG file");
  }
  const std::string colour = colour_given.value_or("W/N");
  const std::string& font_name = names[0];
  const std::string& text_name = names[1];
  const std::string& png_name = names[2];
  Result<FontFile> font = load_tool_font(files, font_name);
  if (!font) return failure(err, command, font.error().message);
  // 25 lines of 80 columns are far less than this; the rest of a longer file is not shown.
  constexpr std::size_t kTextBytes = 1u << 20;
  Result<std::string> text = read_tool_file(files, text_name, kTextBytes);
  if (!text) return failure(err, command, text.error().message);

  // A 14-row font shows as on an EGA, whose 80 x 25 text mode has 14-row cells. The font
  // goes in through the font library and the text through the console, as in the editor.
  Adapter adapter(font->height == 14 ? AdapterKind::EgaOnly : AdapterKind::Vga);
  FontLib lib(adapter);
  lib.load_image(font->glyphs);
  Console con(adapter, nullptr);
  con.set_colour(colour);
  con.clear();
  const std::vector<std::string> rows =
      screen_text_rows(*text, font->unicode ? *font->unicode : cp437_unicode_table());
  for (std::size_t r = 0; r < rows.size(); ++r) con.write_at(static_cast<int>(r), 0, rows[r]);
  con.set_cursor(CursorShape::Hidden);
  Frame frame;
  render_frame(adapter, frame, false);
  const Result<std::string> png = encode_png(frame);
  if (!png) return failure(err, command, png_name + ": " + png.error().message);
  if (Status saved = save_tool_file(files, png_name, *png); !saved) {
    return failure(err, command, saved.error().message);
  }
  return 0;
}

}  // namespace kalvoset
