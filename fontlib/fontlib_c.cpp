// The C interface of the display font library: a handle owning an emulated VGA adapter and
// the library, the K_ functions' answers as status codes, text copied into the caller's
// buffers. No exception leaves these functions.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kalvoset/fontlib.h"

#ifndef KALVOSET_VERSION
#error "KALVOSET_VERSION is set by the build"
#endif

// Wraps one adapter and the font library that drives it in a handle C code can hold. The calls
// that take a handle test it for null first, then go to the library or read the adapter directly.
// Loads pass their arguments as a positional list and hand back the library's number as the
// status. Texts and glyph rows end in two copy helpers that share one rule for short buffers. The
// adapter must stay declared before lib, which keeps a reference to it: members are built in order
// and destroyed in reverse.
struct kalvoset_font {
  kalvoset::Adapter adapter;
  kalvoset::FontLib lib{adapter};
};

namespace {

// Runs work, answering KALVOSET_FONT_NO_MEMORY when it runs out of memory (the library
// throws nothing else; anything that did would be told the same way, not let through).
template <typename Work>
int guarded(Work work) {
  try {
    // The answer of work passes through unchanged, so a library number such as 3 reaches the
    // caller as a status code.
    return work();
  } catch (...) {
    return KALVOSET_FONT_NO_MEMORY;
  }
}

// Copies text and a terminating zero into out; what fits when it does not all fit.
int copy_text(const std::string& text, char* out, std::size_t size) {
  // A size of 0 is refused here because size - 1 below would wrap round to a huge count.
  if (out == nullptr || size == 0) return KALVOSET_FONT_BAD_ARGUMENT;
  // One byte is held back for the zero: a 16-character name and a size of 10 give n = 9, nine
  // characters plus the zero, and the too-small status.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return n == text.size() ? KALVOSET_FONT_OK : KALVOSET_FONT_BUFFER_TOO_SMALL;
}

// Unlike copy_text it adds no terminating zero and accepts a size of 0, which copies nothing and
// answers that the buffer is too small.
int copy_bytes(const unsigned char* from, std::size_t count, unsigned char* out, std::size_t size) {
  if (out == nullptr) return KALVOSET_FONT_BAD_ARGUMENT;
  std::memcpy(out, from, std::min(count, size));
  return size >= count ? KALVOSET_FONT_OK : KALVOSET_FONT_BUFFER_TOO_SMALL;
}

}  // namespace

extern "C" {

const char* kalvoset_font_version(void) {
  return KALVOSET_VERSION;
}

kalvoset_font* kalvoset_font_new(void) {
  try {
    return new kalvoset_font;
  } catch (...) {
    return nullptr;
  }
}

void kalvoset_font_delete(kalvoset_font* font) {
  delete font;
}

int kalvoset_font_load_image(kalvoset_font* font, const unsigned char* image, size_t size,
                             const char* name) {
  // A null image is allowed with size 0 and means an empty image.
  if (font == nullptr || (image == nullptr && size > 0)) return KALVOSET_FONT_BAD_ARGUMENT;
  return guarded([&] {
    kalvoset::Args args;
    args.emplace_back(image == nullptr ? std::string()
                                       : std::string(reinterpret_cast<const char*>(image), size));
    // Leaving the argument out, rather than passing an empty text, is how the library is told that
    // no name was given.
    if (name != nullptr) args.emplace_back(std::string(name));
    return static_cast<int>(font->lib.K_FNTSTR(args).number());
  });
}

int kalvoset_font_load_file(kalvoset_font* font, const char* path) {
  if (font == nullptr || path == nullptr) return KALVOSET_FONT_BAD_ARGUMENT;
  return guarded([&] {
    kalvoset::Args args;
    args.emplace_back(std::string(path));
    return static_cast<int>(font->lib.K_FNTFILE(args).number());
  });
}

int kalvoset_font_load_builtin(kalvoset_font* font, int n) {
  if (font == nullptr) return KALVOSET_FONT_BAD_ARGUMENT;
  return guarded([&] {
    kalvoset::Args args;
    args.emplace_back(n);
    return static_cast<int>(font->lib.K_VGAFNT(args).number());
  });
}

int kalvoset_font_load_default(kalvoset_font* font) {
  if (font == nullptr) return KALVOSET_FONT_BAD_ARGUMENT;
  return guarded([&] {
    // K_DEFFNT gives no value to turn into a status, so success is answered here.
    font->lib.K_DEFFNT();
    return KALVOSET_FONT_OK;
  });
}

int kalvoset_font_rom_image(kalvoset_font* font, int height, unsigned char* out, size_t size) {
  if (font == nullptr || out == nullptr || (height != 14 && height != 16)) {
    return KALVOSET_FONT_BAD_ARGUMENT;
  }
  return guarded([&] {
    const std::string image = font->lib.rom_image(height);
    // The height was already checked, so an empty image is taken as a missing ROM font. The cast
    // gives both returns of the lambda the type int; without it the return type could not be
    // deduced.
    if (image.empty()) return static_cast<int>(KALVOSET_FONT_NO_ROM_FONT);
    return copy_bytes(reinterpret_cast<const unsigned char*>(image.data()), image.size(), out,
                      size);
  });
}

int kalvoset_font_builtin_count(void) {
  return kalvoset::FontLib::kBuiltinCount;
}

int kalvoset_font_builtin_name(int n, char* out, size_t size) {
  if (n < 1 || n > kalvoset::FontLib::kBuiltinCount) return KALVOSET_FONT_BAD_ARGUMENT;
  // The range test above has to come first, as builtin_name requires a valid n. Making the string
  // can run out of memory, hence guarded.
  return guarded([&] { return copy_text(kalvoset::FontLib::builtin_name(n), out, size); });
}

int kalvoset_font_name(const kalvoset_font* font, char* out, size_t size) {
  if (font == nullptr) return KALVOSET_FONT_BAD_ARGUMENT;
  // font_name returns a reference and copy_text allocates nothing, so guarded is not needed.
  return copy_text(font->lib.font_name(), out, size);
}

int kalvoset_font_source(const kalvoset_font* font) {
  // -1 already means the ROM font, so a null handle needs a number of its own.
  return font == nullptr ? -2 : font->lib.font_source();
}

int kalvoset_font_cell_height(const kalvoset_font* font) {
  return font == nullptr ? 0 : font->adapter.cell_height();
}

int kalvoset_font_glyph(const kalvoset_font* font, int code, unsigned char* out, size_t size) {
  if (font == nullptr || code < 0 || code >= KALVOSET_FONT_GLYPHS)
    return KALVOSET_FONT_BAD_ARGUMENT;
  // One byte per row: with 16 rows shown and a size of 14, the first 14 rows are copied and the
  // answer is that the buffer is too small.
  return copy_bytes(font->adapter.glyph(code),
                    static_cast<std::size_t>(font->adapter.cell_height()), out, size);
}

}  // extern "C"
