// The demo folder of sample fonts.
#include "demo.h"

#include <filesystem>
#include <system_error>

#include "kalvoset/fontlib.h"
#include "kalvoset/formats/font_file.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {

namespace {

std::string bytes_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A PSF font of 8 x 16 glyphs with code page 437's table for its first 256 glyphs (the
// glyphs past them stand for no character).
std::string psf_sample(FontFormat format, std::string glyphs) {
  FontFile font;
  font.format = format;
  font.height = 16;
  font.glyph_count = static_cast<int>(glyphs.size() / 16);
  font.glyphs = std::move(glyphs);
  UnicodeTable table = cp437_unicode_table();
  table.resize(static_cast<std::size_t>(font.glyph_count));
  font.unicode = std::move(table);
  if (format == FontFormat::Psf2) font.psf.psf2_flags = 1;
  return write_font_file(font).value_or(std::string());
}

}  // namespace

std::vector<DemoFont> demo_fonts() {
  // The ROM fonts as the font library reads them from an adapter of their own, so that the
  // run's adapter is not touched.
  Adapter rom_source(AdapterKind::Vga);
  FontLib lib(rom_source);
  const std::string rom16 = lib.rom_image(16);
  const std::string symbols = bytes_of(FontLib::builtin_glyphs(1), 4096);
  return {
      {"SYMBOL1.F16", symbols},
      {"SYMBOL2.F16", bytes_of(FontLib::builtin_glyphs(2), 4096)},
      {"ROM8X16.F16", rom16},
      {"ROM8X14.F14", lib.rom_image(14)},
      // PSF samples: the ROM font as PSF2 with a Unicode table, and a PSF1 font of 512
      // glyphs (the ROM font, then the first built-in font) with the table for the first 256.
      {"UNI8X16.PSF", psf_sample(FontFormat::Psf2, rom16)},
      {"VGA512.PSF", psf_sample(FontFormat::Psf1, rom16 + symbols)},
  };
}

std::string demo_folder(
    const std::function<std::optional<std::string>(const std::string&)>& getenv) {
  const std::optional<std::string> xdg = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is not to be used.
  if (xdg && !xdg->empty() && (*xdg)[0] == '/') return *xdg + "/kalvoset/demo";
  const std::optional<std::string> home = getenv("HOME");
  if (home && !home->empty()) return *home + "/.local/share/kalvoset/demo";
  return "";
}

Status prepare_demo_folder(const std::string& folder, Files* given) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("cannot make the demo folder " + folder + ": " + ec.message(), ec.value());
  Files own;
  Files& files = given != nullptr ? *given : own;
  files.set_base(folder);
  for (const DemoFont& font : demo_fonts()) {
    if (files.exists(font.name)) continue;
    if (const FileStatus written = files.write(font.name, font.bytes); !written) {
      return fail("cannot write " + folder + "/" + font.name + ": " + written.error().reason());
    }
  }
  return {};
}

}  // namespace kalvoset
