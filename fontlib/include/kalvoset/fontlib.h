// The display font library: loads fonts into the adapter's character generator,
// reads the adapter's ROM fonts, restores the default font and carries two
// built-in 8x16 fonts. It reaches the adapter only through the video BIOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kalvoset/platform/adapter.h"
#include "kalvoset/value.h"

namespace kalvoset {

class FontLib {
 public:
  static constexpr int kBuiltinCount = 2;
  static constexpr std::size_t kBuiltinEntrySize = 4128;  // signature 7, name 25, glyphs 4096
  static constexpr const char* kDefaultName = "Default ROM font";
  static constexpr const char* kStringName = "Font loaded from string";
  static constexpr std::size_t kMaxName = 79;

  explicit FontLib(VideoBios& bios) : bios_(bios) {}

  // Every function takes its arguments positionally and tests count and kinds itself.
  Value K_DEFFNT(const Args& args = {});   // no value
  Value K_FNTSTR(const Args& args = {});   // number: 0 loaded, 1 wrong arguments
  Value K_ROMFNT(const Args& args = {});   // text: ROM image, or "" on a wrong argument
  Value K_FNTFILE(const Args& args = {});  // number: 0, 1, 2, 3 (cannot open), 4 (cannot read)
  Value K_FNTNAME(const Args& args = {});  // text
  Value K_FNTSRC(const Args& args = {});   // number
  Value K_ISEGA(const Args& args = {});    // logical
  Value K_ISVGA(const Args& args = {});    // logical
  Value K_VGAFNT(const Args& args = {});   // number: 0 loaded, 1 wrong arguments
  Value K_VGACNT(const Args& args = {});   // number: 2
  Value K_VGANAME(const Args& args = {});  // text: 24-character name, or ""

  // Typed forms for C++ callers.
  int load_image(const std::string& image) { return static_cast<int>(K_FNTSTR({image}).number()); }
  std::string rom_image(int height) {
    // The argument is put in place, not copied from a braced list: GCC 12 at -O3 warns
    // falsely (-Wmaybe-uninitialized) on destroying that list's temporary here.
    Args args;
    args.emplace_back(height);
    return K_ROMFNT(args).text();
  }
  void default_font() { K_DEFFNT(); }

  const std::string& font_name() const { return name_; }
  int font_source() const { return source_; }

  // Where K_FNTFILE takes its 4096-byte read buffer from (it clears what it gets).
  // The default allocates with new (nothrow); a source that returns null makes
  // K_FNTFILE answer 2, as when memory runs out.
  using BufferSource = std::function<std::unique_ptr<std::uint8_t[]>(std::size_t)>;
  void set_buffer_source(BufferSource source) { buffer_source_ = std::move(source); }

  // The 24-character name field of built-in font n (1-based); n must be valid.
  static std::string builtin_name(int n);
  // The 4096 glyph bytes of built-in font n (1-based); n must be valid.
  static const std::uint8_t* builtin_glyphs(int n);

 private:
  void set_name(std::string_view name);
  void load_user_font(const std::uint8_t* data, int height);
  static int builtin_number(const Args& args);  // 1..kBuiltinCount, or 0 when not valid

  VideoBios& bios_;
  std::string name_ = kDefaultName;
  int source_ = -1;
  BufferSource buffer_source_;
};

// The built-in font table: kBuiltinCount entries of kBuiltinEntrySize bytes, entry 1 first.
const std::uint8_t* builtin_font_table();

}  // namespace kalvoset
