// The export of characters.
#include "screens/export_dialog.h"

#include <algorithm>
#include <cstdio>

#include "kalvoset/base/text.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/formats/font_convert.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/psf.h"
#include "screens/font_edit_session.h"
#include "screens/message_line.h"
#include "screens/screen_layout.h"

namespace kalvoset {

namespace {

constexpr std::size_t kNameWidth = 40;
constexpr std::size_t kBuffer = 4096;

}  // namespace

UntilEnd<> ExportDialog::run(const std::string& image, int code) {
  return run_glyphs(image, 256, image.size() == 4096 ? 16 : 14, code);
}

UntilEnd<> ExportDialog::run(const FontFile& font, int code) {
  return run_glyphs(font.glyphs, font.glyph_count, font.height, code);
}

UntilEnd<> ExportDialog::run_glyphs(const std::string& image, int glyph_count, int hs, int code) {
  Console& con = con_;
  std::string dest(kBuffer, ' ');

  show_message(con, layout::kPromptRow, "Export Character(s) to another Font File", "W+/BG");
  show_message(con, layout::kKeysRow, "Enter File Name; <Esc> = Cancel");
  std::vector<Field> name_field(1);
  name_field[0].row = 17;
  name_field[0].col = 9;
  name_field[0].label = "Destination Font File";
  name_field[0].name = "cDestFont";
  name_field[0].value = pad_right(run_state_.export_destination, kNameWidth);
  name_field[0].picture = "@!";
  KALVOSET_TRY(con.field_entry(name_field));
  if (con.last_key() == key::kEsc) return {};

  const std::string name = trim_right(name_field[0].text());
  run_state_.export_destination = name;
  // The field gives capitals, but names are case-sensitive here: a name that does not exist
  // as typed stands for the one file of its folder that matches it case-blind.
  std::string file = name;
  if (!con.files().exists(file)) {
    if (const std::optional<std::string> match = con.files().find_case_blind(name)) file = *match;
  }
  // An empty name names no file (the file services would take it for the current folder).
  if (name.empty() || !con.files().exists(file)) {
    KALVOSET_TRY(con.message_box("File [" + name + "] not found !"));
    return {};
  }
  // A PSF destination: read whole, its glyphs changed, written back in its own format.
  std::optional<FontFile> psf_dest;
  FontFile psf_read;
  std::string psf_plain;
  std::size_t ds = 0;
  int hd = 16;
  int dest_count = 256;
  if (has_psf_name(file)) {
    const FileResult<std::string> bytes = con.files().read(file, kMaxFontFileBytes);
    Result<FontFile> font =
        bytes ? editable_font(*bytes, file) : Result<FontFile>(fail("Invalid Font File !"));
    if (!font || !FontEditSession::is_psf_format(font->format)) {
      KALVOSET_TRY(con.message_box("Invalid Font File !"));
      return {};
    }
    psf_plain = font->gzipped ? gzip_decompress(*bytes, kMaxFontFileBytes).value_or("") : *bytes;
    psf_read = *font;
    psf_dest = std::move(*font);
    hd = psf_dest->height;
    dest_count = psf_dest->glyph_count;
  } else {
    const FileResult<std::uint64_t> size = con.files().size(file);
    if (!size || (*size != 4096 && *size != 3584)) {
      KALVOSET_TRY(con.message_box("Invalid Font File !"));
      return {};
    }
    const FileResult<std::string> bytes = con.files().read(file, kBuffer);
    // A file that changed its size since it was looked at is refused like a wrong size.
    if (!bytes || (bytes->size() != 4096 && bytes->size() != 3584)) {
      KALVOSET_TRY(con.message_box("Invalid Font File !"));
      return {};
    }
    dest.replace(0, bytes->size(), *bytes);
    ds = bytes->size();
    hd = ds == 4096 ? 16 : 14;
  }
  // Codes 0-511 where either side has 512 glyphs.
  const int last_code = std::max(glyph_count, dest_count) - 1;

  std::vector<Field> range(2);
  range[0].row = 19;
  range[0].col = 24;
  range[0].label = "First Character to Export";
  range[0].name = "nASCII1";
  range[0].value = code;
  range[0].picture = "999";
  range[0].range = std::pair{0, last_code};
  range[1].row = 20;
  range[1].col = 24;
  range[1].label = "Last  Character to Export";
  range[1].name = "nASCII2";
  range[1].value = code;
  range[1].picture = "999";
  range[1].valid = [](const std::vector<Field>& fields, std::size_t) {
    return fields[1].number() >= fields[0].number();
  };
  // A character clicked on the map behind the dialogue names its code (on the page in view).
  const int page = code / 256;
  auto code_on_map =
      [page](const MouseEvent& click) -> std::optional<std::variant<std::string, int>> {
    if (click.row < layout::kMapTop || click.row > layout::kMapBottom ||
        click.col < layout::kMapLeft || click.col > layout::kMapRight) {
      return std::nullopt;
    }
    return page * 256 + (click.row - layout::kMapTop) * 32 + (click.col - layout::kMapLeft);
  };
  range[0].value_at = code_on_map;
  range[1].value_at = code_on_map;

  for (;;) {
    show_message(con, layout::kPromptRow, "Enter the ASCII values of the Characters to Export",
                 "W+/BG");
    show_message(con, layout::kKeysRow, "<Esc> = Cancel");
    KALVOSET_TRY(con.field_entry(range));
    if (con.last_key() == key::kEsc) break;
    const int first = range[0].number();
    const int last = range[1].number();
    const std::string question = "Export the Characters " + right_aligned(first, 3) + " [" +
                                 static_cast<char>(first & 0xFF) + "] to " +
                                 right_aligned(last, 3) + " [" + static_cast<char>(last & 0xFF) +
                                 "];;To the Font File [" + name + "] ?";
    KALVOSET_TRY_ASSIGN(const int go, con.message_box(question, {"YES", "NO"}));
    if (go != 1) continue;

    // A code past either side's glyphs is not exported.
    for (int c = first; c <= last && c < glyph_count && c < dest_count; ++c) {
      const std::string_view source = std::string_view(image).substr(
          std::min(image.size(), static_cast<std::size_t>(c * hs)), static_cast<std::size_t>(hs));
      std::string& into = psf_dest ? psf_dest->glyphs : dest;
      into.replace(static_cast<std::size_t>(c * hd), static_cast<std::size_t>(hd),
                   export_glyph(source, hs, hd));
    }
    KALVOSET_TRY_ASSIGN(
        const int more,
        con.message_box("Character(s) Exported !;;Do you want to Export more characters ?",
                        {"NO", "YES"}));
    if (more == 1) break;
  }

  // The destination is replaced whole, and only once it is completely written.
  if (psf_dest) {
    Result<std::string> bytes = write_psf_over(*psf_dest, psf_read, psf_plain);
    if (bytes && psf_dest->gzipped) bytes = gzip_compress(*bytes);
    if (!bytes) {
      KALVOSET_TRY(con.message_box("Error writing Font File [" + name + "];;" +
                                   fold_for_box(bytes.error().message)));
      return {};
    }
    dest = std::move(*bytes);
    ds = dest.size();
  }
  if (const FileStatus written = con.files().write(file, std::string_view(dest).substr(0, ds));
      !written) {
    KALVOSET_TRY(con.message_box("Error writing Font File [" + name + "];;" +
                                 fold_for_box(written.error().reason())));
  }
  return {};
}

}  // namespace kalvoset
