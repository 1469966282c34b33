// Helpers for the tests of the font formats and the command-line tools: PNG files decoded
// back into pixels, a BDF file parsed back into glyphs, and runs of the tools.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../app/e2e_util.h"
#include "../shared/png_picture.h"
#include "kalvoset/formats/bdf.h"
#include "kalvoset/formats/font_convert.h"
#include "kalvoset/formats/font_file.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/png_sheet.h"
#include "kalvoset/formats/psf.h"
#include "kalvoset/formats/raw.h"
#include "tools/tools.h"

namespace kalvoset {

// The value of a result, or std::nullopt with the reason in *why.
template <class T>
std::optional<T> value_or_reason(Result<T> result, std::string* why) {
  if (result) return std::move(*result);
  if (why != nullptr) *why = result.error().message;
  return std::nullopt;
}

// A font read from bytes as the tools take it (256 glyphs, 8 x 14 or 8 x 16); the reason in
// *why when it is refused.
inline std::optional<FontFile> read_font(std::string_view bytes, std::string* why,
                                         std::string_view name = {}) {
  FontRequirements tools;
  tools.glyph_count = 256;
  tools.cell_8x14_or_8x16 = true;
  return value_or_reason(read_font_file(bytes, name, tools), why);
}

}  // namespace kalvoset

namespace kalvoset::testing {

// One glyph of a BDF file as written.
struct BdfGlyph {
  std::string name;
  std::string encoding;  // the text after "ENCODING "
  std::string bbx;
  std::string rows;  // the bitmap, one byte per row
};

struct BdfFont {
  std::map<std::string, std::string> header;  // keyword -> rest of the line, before CHARS
  std::vector<BdfGlyph> glyphs;
  bool ended = false;
};

inline BdfFont parse_bdf(const std::string& text) {
  BdfFont font;
  std::istringstream in(text);
  std::string line;
  BdfGlyph* glyph = nullptr;
  bool bitmap = false;
  while (std::getline(in, line)) {
    const std::size_t sp = line.find(' ');
    const std::string key = line.substr(0, sp);
    const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (key == "STARTCHAR") {
      font.glyphs.push_back({rest, "", "", ""});
      glyph = &font.glyphs.back();
    } else if (glyph == nullptr) {
      if (key == "ENDFONT") font.ended = true;
      font.header[key] = rest;
    } else if (key == "ENCODING") {
      glyph->encoding = rest;
    } else if (key == "BBX") {
      glyph->bbx = rest;
    } else if (key == "BITMAP") {
      bitmap = true;
    } else if (key == "ENDCHAR") {
      bitmap = false;
      glyph = nullptr;
    } else if (bitmap) {
      glyph->rows.push_back(static_cast<char>(std::stoul(line, nullptr, 16)));
    }
  }
  return font;
}

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// How many lines a message has (its line ends counted).
inline int lines_in(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// The program run in-process with a command line, in folder cwd.
inline ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd) {
  std::ostringstream out, err;
  RunEnv env;
  env.cwd = cwd;
  env.env = std::map<std::string, std::string>{};
  ToolRun r;
  r.status = run_kalvoset(args, out, err, env);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// The same with file services given (to arm their fault seam).
inline ToolRun run_tool_with(const std::vector<std::string>& args, Files& files) {
  std::ostringstream out, err;
  ToolRun r;
  r.status = run_cli_command(args, out, err, files);
  r.out = out.str();
  r.err = err.str();
  return r;
}

inline std::uint32_t le32_at(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

inline std::string bytes_of(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The ROM font of the emulated adapter: a real code page 437 font.
inline std::string rom_image(int height) {
  const std::uint8_t* rom = Adapter::rom_font(height);
  return std::string(reinterpret_cast<const char*>(rom), static_cast<std::size_t>(256 * height));
}

}  // namespace kalvoset::testing
