// The tools' file reads and writes.
#include "tools/tool_files.h"

#include <utility>

namespace kalvoset {

// Wraps the file services for the tools: each failure comes back as a finished message that names
// the file, ready for the failure line. Loading a font goes through the same bounded read as other
// input and then through the font reader with the tools' size requirements.
Result<std::string> read_tool_file(Files& files, const std::string& name, std::size_t max_bytes) {
  FileResult<std::string> bytes = files.read(name, max_bytes);
  if (!bytes) return fail("cannot read " + name + ": " + bytes.error().reason());
  return std::move(*bytes);
}

Result<FontFile> load_tool_font(Files& files, const std::string& name) {
  // One byte past the limit is asked for, so that a file of exactly the limit passes and a longer
  // one shows by its size.
  Result<std::string> bytes = read_tool_file(files, name, kMaxFontFileBytes + 1);
  if (!bytes) return Failure(std::move(bytes).error());
  if (bytes->size() > kMaxFontFileBytes) return fail(name + ": too large to be a font");
  FontRequirements required;
  required.glyph_count = 256;
  required.cell_8x14_or_8x16 = true;
  Result<FontFile> font = read_font_file(*bytes, name, required);
  if (!font) return fail(name + ": " + font.error().message);
  return font;
}

Status save_tool_file(Files& files, const std::string& name, const std::string& bytes) {
  if (const FileStatus written = files.write(name, bytes); !written) {
    return fail("cannot write " + name + ": " + written.error().reason());
  }
  return {};
}

}  // namespace kalvoset
