// Reading and writing the tools' files: every failure is told as the tool's one-line message
// (naming the file and the reason).
#pragma once

#include <string>

#include "kalvoset/base/result.h"
#include "kalvoset/console/files.h"
#include "kalvoset/formats/font_file.h"

namespace kalvoset {

// The fonts the tools take: raw, PSF1 or PSF2 (either gzip-compressed) of 256 glyphs 8 pixels
// wide and 14 or 16 rows high. A file of a raw font's size is a raw font unless its name ends
// in .psf, .psfu, .bdf or .gz. The error's message is the text of the failure line.
Result<FontFile> load_tool_font(Files& files, const std::string& name);

// The whole file (at most max_bytes of it), or the failure line's text.
Result<std::string> read_tool_file(Files& files, const std::string& name, std::size_t max_bytes);

// Writes the file safely (a temporary renamed over it), or the failure line's text.
Status save_tool_file(Files& files, const std::string& name, const std::string& bytes);

}  // namespace kalvoset
