// A recovery copy: the unsaved working image of one font edit with what is needed to write
// the font back (its format and the parts of the file around the glyphs), the font's full
// path, the file's stamp as the edit read it, the time of the newest change it holds and
// the process that wrote it.
//
// On disk a copy is a small text header followed by length-prefixed binary parts and a
// checksum over everything before it, so that a damaged or cut copy is recognised:
//
//   KALVOSET-RECOVERY 1
//   font <n>\n<n bytes of the full path>\n
//   stamp <valid 0|1> <dev> <ino> <size> <mtime_ns>
//   time <seconds since 1970, UTC>
//   pid <process id>
//   format <raw | psf1 | psf2>[+gzip]
//   part <name> <n>\n<n bytes>\n        (image, header, unicode; unknown parts are skipped)
//   end <16 hexadecimal digits: FNV-1a 64 of all bytes before this line>
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kalvoset/base/result.h"
#include "kalvoset/console/files.h"

namespace kalvoset {

struct RecoveryCopy {
  std::string font_path;  // the font's full path (absolute, links resolved)
  FileStamp stamp;        // the file as the edit read or last saved it
  std::int64_t time = 0;  // when the newest change it holds was made (seconds since 1970)
  std::int64_t pid = 0;   // the process that wrote it
  std::string format = "raw";
  // The working glyphs: a raw font's image (256 glyphs of 14 or 16 rows), every glyph of a
  // PSF font.
  std::string image;
  std::string header;         // the file's uncompressed bytes before the glyphs (empty for raw)
  std::string unicode_table;  // the file's uncompressed bytes after the glyphs (empty for raw)
};

// The bytes of a copy as it is stored.
std::string serialise_copy(const RecoveryCopy& copy);

// Reads stored bytes back; an error says what is wrong (a damaged, cut or foreign file).
Result<RecoveryCopy> parse_copy(std::string_view bytes);

// The font file that the copy stands for, as a save would write it: header, glyphs and the
// bytes after them, gzip-compressed for a format ending in "+gzip".
Result<std::string> font_file_bytes(const RecoveryCopy& copy);

// FNV-1a, 64 bits.
std::uint64_t fnv1a64(std::string_view bytes);

}  // namespace kalvoset
