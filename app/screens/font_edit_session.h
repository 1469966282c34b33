// The font edit session: one open font (its file name, the working font, the font as the
// file holds it, the auto-update switch and the file's stamp) and the screen that shows its
// character map and status box and alternates character selection and character editing
// until the user leaves. It lives exactly as long as the font edit.
//
// The font is a FontFile of any format the editor edits: a raw font (256 glyphs, its image
// is the file) or a PSF1/PSF2 font (256 or 512 glyphs of 8 x 14 or 8 x 16, maybe with a
// Unicode table, maybe gzip-compressed). A save writes it back in its own format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "font_image.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/formats/font_file.h"
#include "screens/run_state.h"
#include "screens/undo_history.h"

namespace kalvoset {

class FontEditSession {
 public:
  // A session on image as the font of file_name (kept exactly as given: the blanks that end
  // it are no part of the file's name). stamp is the file as read; an invalid one makes no
  // claim about the file's version.
  FontEditSession(Console& con, FontLib& lib, std::string file_name, std::string image,
                  FileStamp stamp = {});
  // A session on a font read from a file: file_bytes are the file's bytes as read (compressed
  // when the font is), font what read_font_file made of them.
  FontEditSession(Console& con, FontLib& lib, std::string file_name, FontFile font,
                  std::string file_bytes, FileStamp stamp = {});

  // Starts from recovered work instead of the file's: the working image (or the whole
  // working font) and the stamp of the file as that earlier edit read it. The file as read
  // stays the original.
  void start_from(std::string working, FileStamp stamp);
  void start_from(FontFile working, FileStamp stamp);

  // How the user left the font edit.
  enum class Ending {
    Unchanged,    // nothing to save
    Saved,        // saved on leaving
    GivenUp,      // "No" to saving
    LeftUnsaved,  // Esc at the question: the work is neither saved nor given up
  };
  // Paints the character map and the status box, then alternates character selection and
  // character editing until the user leaves (asking to save a modified font).
  UntilEnd<Ending> run(RunState& run_state);

  // The answer to a close request (the window's close button) during the font edit: a
  // modified font asks the question of leaving; "Yes" saves and ends the run, "No" gives the
  // changes up and ends it, Esc (or a save that did not happen) goes back to the edit.
  UntilEnd<CloseAnswer> answer_close();
  // How the font edit ended when a close request ended the run; nothing otherwise.
  const std::optional<Ending>& closed_with() const { return closed_with_; }

  // Writes the working font over the file safely, in the file's format; asks first when the
  // file is not the version that was read, or when a raw font's file holds more than the
  // font. A failure is told. True when the file now holds the working font.
  UntilEnd<bool> save();

  const std::string& file_name() const { return file_name_; }
  int height() const { return font_.height; }
  // The working font: every glyph, the Unicode table, the header fields, the format.
  const FontFile& font() const { return font_; }
  // The font as the file holds it: as read, or as last saved.
  const FontFile& original_font() const { return original_; }
  int glyph_count() const { return font_.glyph_count; }
  bool is_psf() const { return is_psf_format(font_.format); }
  // The working font's Unicode table (none for a raw font, or a PSF font without one).
  const std::optional<UnicodeTable>& unicode() const { return font_.unicode; }
  // Replaces the working font's table (one entry per glyph; none removes it). A raw font
  // cannot hold one: ignored there.
  void set_unicode(std::optional<UnicodeTable> table);
  // The working image of glyphs 256 x page .. 256 x page + 255 (page 0 or 1), as the adapter
  // holds a font: 256 glyphs of the font's height. Glyphs past the font's count are blank.
  std::string page_image(int page) const;
  // The working image of the first 256 glyphs; for a raw font the whole working font.
  std::string working() const { return page_image(0); }
  // The image of the first 256 glyphs as the file holds them.
  std::string original() const;
  bool modified() const { return font_ != original_; }
  // The bytes a save writes: the file in its own format (compressed when it was). A font
  // without changes gives the file's bytes exactly as read or last saved; a PSF font whose
  // table and header are unchanged keeps the file's bytes around its glyphs.
  Result<std::string> file_bytes() const;
  // The same, never compressed (for a raw font its image).
  Result<std::string> plain_file_bytes() const;
  // The file as read or last saved, to notice another program's change.
  const FileStamp& stamp() const { return stamp_; }
  bool auto_update() const { return auto_update_; }
  void set_auto_update(bool on) { auto_update_ = on; }

  // The glyph of code (0 .. glyph_count() - 1; blank past the end).
  Glyph glyph(int code) const { return glyph_from_image(code, height(), font_.glyphs); }
  // The glyph of code in the adapter's ROM font of the session's height.
  Glyph rom_glyph(int code) const { return glyph_from_image(code, height(), rom_image_); }
  // Stores the glyph of code (0 .. glyph_count() - 1) into the working font.
  void store(int code, const Glyph& glyph);
  // Loads the working font into the adapter: every cell shows its first 256 glyphs; a font
  // of 512 puts the adapter in its 512-character mode, in which the map cells of the second
  // page show glyphs 256-511.
  void load_into_adapter();

  // The page of the character map in view: 0 shows glyphs 0-255, 1 glyphs 256-511 (only a
  // font of 512 glyphs has it).
  int page() const { return page_; }
  int page_count() const { return glyph_count() > 256 ? 2 : 1; }
  // Draws the map's cells with the glyphs of page (and a font of 512 names the page in the
  // status box); a page the font does not have changes nothing.
  void show_page(int page);
  // The character each glyph stands for by the working font's Unicode table, for front-ends
  // that draw characters (the first single character of its entry; 0 where none); empty for
  // a font without a table.
  std::vector<char32_t> glyph_characters() const;
  // Tells the console the glyph characters of the table as it is now.
  void tell_glyph_characters();
  // Kept character edits, undone and redone on the character selection screen: each one is
  // the working glyphs (all of them) before the edit and the code whose glyph it changed.
  void record_kept_edit(std::string before, int code) {
    kept_edits_.record(std::move(before), code);
  }
  // Takes back the last kept edit (or makes the last one taken back again): the working
  // glyphs go back and the adapter shows it. The code whose glyph changed, or nothing when
  // there is no such edit.
  std::optional<int> undo_kept_edit();
  std::optional<int> redo_kept_edit();

  static bool is_psf_format(FontFormat format) {
    return format == FontFormat::Psf1 || format == FontFormat::Psf2;
  }

 private:
  // The window's title: the font's name, marked while the working image is not the file's.
  void show_title();

  Console& con_;
  FontLib& lib_;
  std::string file_name_;
  FontFile font_;
  FontFile original_;
  // The file's bytes as read or last saved, and the same uncompressed.
  std::string file_bytes_;
  std::string plain_bytes_;
  std::string rom_image_;
  bool auto_update_ = false;
  FileStamp stamp_;
  int page_ = 0;
  std::optional<Ending> closed_with_;
  static constexpr std::size_t kKeptEditSteps = 1000;
  UndoHistory<std::string, int> kept_edits_{kKeptEditSteps};
};

// The font file bytes name a font the editor edits: the font, or the message that tells why
// not ("Invalid Font File ..." with the reason; for a PSF font of another size or glyph
// count, what it is: "8x8 PSF2 font: only 8x14 and 8x16 fonts can be edited"). A file of a
// raw font's size is raw unless named as a font of another format; a file that is neither
// PSF (plain or gzip-compressed) nor raw is read as a raw image of its first 4096 bytes.
Result<FontFile> editable_font(std::string_view bytes, const std::string& name);

// Whether a file name ends as a PSF font's: .psf, .psfu, .psf.gz, .psfu.gz (any case).
bool has_psf_name(std::string_view name);

// How the font list shows a file named as a PSF font, told from its header without reading
// the glyphs or the table: a PSF font the editor edits, with its glyph height (the magic
// number, width 8, height 14 or 16, 256 or 512 glyphs, glyphs that fit in the data); no PSF
// font but possibly a raw font, listed by its size as any other (no BDF file, nothing
// compressed); refused; or, for compressed data, a question for the whole file, which is
// unpacked (damaged or cut-short data is refused). The table and the rest of the file are
// checked when the font is opened (editable_font).
struct PsfNameListing {
  enum class Kind { EditablePsf, ListedBySize, Refused, NeedsWholeFile };
  Kind kind = Kind::Refused;
  int height = 0;  // EditablePsf: the glyphs' height
};
// The bytes read from the start of such a file for psf_name_listing: a PSF2 header.
inline constexpr std::size_t kPsfListingHeadBytes = 32;
// head: the file's first kPsfListingHeadBytes bytes (all of it when shorter, or the whole
// file after NeedsWholeFile); file_size: its size as listed.
PsfNameListing psf_name_listing(std::string_view head, std::uint64_t file_size);

// The name of the file that a font edit's name stands for: trailing blanks are not part of it.
std::string font_file_name(const std::string& name);

// Reads the font file and runs a font edit session on it until the user leaves; a file that
// is no font the editor edits (see editable_font) is told and nothing is edited. A blank
// name returns at once.
UntilEnd<> K_FNTEDIT(Console& con, FontLib& lib, RunState& run_state, const std::string& file_name);

}  // namespace kalvoset
