/* The display font library: loads fonts into the adapter's character generator,
 * reads the adapter's ROM fonts, restores the default font and carries two
 * built-in 8x16 fonts. It reaches the adapter only through the video BIOS.
 *
 * For C (and other languages' foreign-function interfaces) this header declares the
 * C interface below: an opaque handle owning an emulated VGA adapter and the library,
 * plain types, and a status code from every function that can fail. C++ callers get
 * the FontLib class besides. */
#ifndef KALVOSET_FONTLIB_H
#define KALVOSET_FONTLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. The loaders answer the K_ functions' numbers (0 to 4). */
enum {
  KALVOSET_FONT_OK = 0,
  KALVOSET_FONT_BAD_ARGUMENT = 1,    /* a null handle or pointer, a number out of range */
  KALVOSET_FONT_NO_MEMORY = 2,       /* no memory for the handle, a buffer or a name */
  KALVOSET_FONT_CANNOT_OPEN = 3,     /* the file cannot be opened or is not a regular file */
  KALVOSET_FONT_CANNOT_READ = 4,     /* the file cannot be read */
  KALVOSET_FONT_NO_ROM_FONT = 5,     /* the adapter has no ROM font of that height */
  KALVOSET_FONT_BUFFER_TOO_SMALL = 6 /* the answer did not fit; the buffer holds what did */
};

enum {
  KALVOSET_FONT_GLYPHS = 256,      /* glyphs in a font */
  KALVOSET_FONT_BUILTIN_NAME = 24, /* characters of a built-in font's name field */
  KALVOSET_FONT_MAX_NAME = 79      /* characters of a font name at most */
};

/* An emulated VGA adapter with its font library; made by kalvoset_font_new. */
typedef struct kalvoset_font kalvoset_font;

/* The library's version, as "1.1.0". */
const char* kalvoset_font_version(void);

/* A new adapter showing its ROM 8x16 font, or NULL when memory runs out. */
kalvoset_font* kalvoset_font_new(void);
/* Frees the handle; NULL is allowed. */
void kalvoset_font_delete(kalvoset_font* font);

/* Loads size bytes of image: 4096 bytes load 16 rows per glyph, any other size 14 rows
 * (a shorter image is padded with blank rows). name (NULL: "Font loaded from string")
 * becomes the font name. */
int kalvoset_font_load_image(kalvoset_font* font, const unsigned char* image, size_t size,
                             const char* name);
/* Loads up to 4096 bytes of the regular file path as a font; the name becomes path. */
int kalvoset_font_load_file(kalvoset_font* font, const char* path);
/* Loads built-in font n (1 to kalvoset_font_builtin_count()) with 16 rows per glyph. */
int kalvoset_font_load_builtin(kalvoset_font* font, int n);
/* Loads the adapter's ROM font back (the name becomes "Default ROM font"). */
int kalvoset_font_load_default(kalvoset_font* font);

/* Copies the ROM font of height 14 or 16 (256 * height bytes) into out. */
int kalvoset_font_rom_image(kalvoset_font* font, int height, unsigned char* out, size_t size);

/* The number of built-in fonts. */
int kalvoset_font_builtin_count(void);
/* Copies the 24-character name field of built-in font n and a terminating zero. */
int kalvoset_font_builtin_name(int n, char* out, size_t size);

/* Copies the name of the font last loaded and a terminating zero. */
int kalvoset_font_name(const kalvoset_font* font, char* out, size_t size);
/* Where that font came from: -1 the ROM font, 0 an image or a file, 1 or 2 a built-in
 * font; -2 for a null handle. */
int kalvoset_font_source(const kalvoset_font* font);
/* The rows per glyph that the adapter shows (16 or 14); 0 for a null handle. */
int kalvoset_font_cell_height(const kalvoset_font* font);
/* Copies the rows of glyph code (0 to 255) as the adapter now shows them, one byte per
 * row, leftmost pixel in the high bit: kalvoset_font_cell_height() bytes. */
int kalvoset_font_glyph(const kalvoset_font* font, int code, unsigned char* out, size_t size);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus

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

  // The 512-character mode, as the Linux console uses it for fonts of 512 glyphs: the rows of
  // glyphs 256-511 (height rows each; a short image loads blank rows past its end) go into the
  // adapter's second font block, and cells whose attribute has bit 3 set show them. The
  // first 256 glyphs are loaded as ever (load_image).
  void load_second_set(const std::string& glyphs, int height);
  // Back to one set: every cell shows the glyphs of the first block.
  void one_set();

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

#endif /* __cplusplus */

#endif /* KALVOSET_FONTLIB_H */
