// libpng is loaded when the program first writes a PNG picture (a screenshot, a glyph
// sheet, a rendered screen), not when it starts: every run of the program would otherwise
// pay for mapping and relocating it. The functions below are the libpng functions the
// renderer calls, each passed on to the library; without it, no write structure is made
// and the renderer reports that the picture cannot be written. Linked into the kalvoset
// program only (the tests and the shared font library link libpng itself).
#include <png.h>

#include "kalvoset/base/shared_library.h"

namespace {

const kalvoset::SharedLibrary& libpng() {
  static const kalvoset::SharedLibrary lib("libpng16.so.16", "the PNG library");
  return lib;
}

}  // namespace

// Defines name with the header's declaration, passing every call on; without the library the
// call answers fallback (nothing for the functions that return nothing).
#define KALVOSET_PNG_FORWARD(ret, name, params, args, fallback) \
  extern "C" ret name params {                                  \
    using Fn = ret(*) params;                                   \
    static const Fn fn = libpng().symbol<Fn>(#name);            \
    if (fn == nullptr) return fallback;                         \
    return fn args;                                             \
  }

KALVOSET_PNG_FORWARD(png_structp, png_create_write_struct,
                     (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                      png_error_ptr warn_fn),
                     (user_png_ver, error_ptr, error_fn, warn_fn), nullptr)
KALVOSET_PNG_FORWARD(png_infop, png_create_info_struct, (png_const_structrp png_ptr), (png_ptr),
                     nullptr)
KALVOSET_PNG_FORWARD(void, png_destroy_write_struct,
                     (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr),
                     (png_ptr_ptr, info_ptr_ptr), )
KALVOSET_PNG_FORWARD(png_voidp, png_get_error_ptr, (png_const_structrp png_ptr), (png_ptr), nullptr)
KALVOSET_PNG_FORWARD(png_voidp, png_get_io_ptr, (png_const_structrp png_ptr), (png_ptr), nullptr)
KALVOSET_PNG_FORWARD(void, png_set_write_fn,
                     (png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn,
                      png_flush_ptr output_flush_fn),
                     (png_ptr, io_ptr, write_data_fn, output_flush_fn), )
KALVOSET_PNG_FORWARD(void, png_set_IHDR,
                     (png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width,
                      png_uint_32 height, int bit_depth, int color_type, int interlace_method,
                      int compression_method, int filter_method),
                     (png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method,
                      compression_method, filter_method), )
KALVOSET_PNG_FORWARD(void, png_write_info, (png_structrp png_ptr, png_const_inforp info_ptr),
                     (png_ptr, info_ptr), )
KALVOSET_PNG_FORWARD(void, png_write_row, (png_structrp png_ptr, png_const_bytep row),
                     (png_ptr, row), )
KALVOSET_PNG_FORWARD(void, png_write_end, (png_structrp png_ptr, png_inforp info_ptr),
                     (png_ptr, info_ptr), )
