// The font edit session: the open font, its screen, and saving it.
#include "screens/font_edit_session.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "kalvoset/base/text.h"
#include "kalvoset/formats/bdf.h"
#include "kalvoset/formats/gzip.h"
#include "kalvoset/formats/psf.h"
#include "kalvoset/formats/raw.h"
#include "recovery_edit.h"
#include "screens/character_editing_screen.h"
#include "screens/character_selection.h"
#include "screens/glyph_view.h"
#include "screens/message_line.h"

namespace kalvoset {

namespace {

// True when the user agrees to replace the file (option 2, "YES").
// A long name is folded onto the box's lines, so that the question stays whole.
UntilEnd<bool> ask_replace(Console& con, const std::string& message) {
  KALVOSET_TRY_ASSIGN(const int answer, con.message_box(fold_for_box(message), {"NO", "YES"}));
  return answer == 2;
}

}  // namespace

std::string font_file_name(const std::string& name) {
  return trim_right(name);
}

namespace {

// A raw font of the image as given (its height by its length, as ever).
FontFile raw_font_of(std::string image) {
  FontFile font;
  font.format = FontFormat::Raw;
  font.height = image_height(image);
  font.glyph_count = 256;
  font.glyphs = std::move(image);
  return font;
}

}  // namespace

bool has_psf_name(std::string_view name) {
  // Asked of every name in a folder: compared in place, without a lower-case copy.
  static constexpr std::string_view kEndings[] = {".psf", ".psfu", ".psf.gz", ".psfu.gz"};
  for (const std::string_view ending : kEndings) {
    if (name.size() < ending.size()) continue;
    const std::string_view tail = name.substr(name.size() - ending.size());
    if (std::equal(tail.begin(), tail.end(), ending.begin(), [](char c, char lower) {
          return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
        })) {
      return true;
    }
  }
  return false;
}

namespace {

// Only 8x14 and 8x16 fonts of 256 or 512 glyphs are edited; the reason names what it is.
Status check_editable_shape(FontFormat format, int width, int height, int glyph_count) {
  const std::string what =
      std::to_string(width) + "x" + std::to_string(height) + " " + format_name(format) + " font";
  if (width != 8 || (height != 14 && height != 16)) {
    return fail(what + ": only 8x14 and 8x16 fonts can be edited");
  }
  if (glyph_count != 256 && glyph_count != 512) {
    return fail(what + " of " + std::to_string(glyph_count) +
                " glyphs: only fonts of 256 or 512 glyphs can be edited");
  }
  return {};
}

}  // namespace

PsfNameListing psf_name_listing(std::string_view head, std::uint64_t file_size) {
  using Kind = PsfNameListing::Kind;
  std::string unpacked;
  std::string_view data = head;
  std::uint64_t data_size = file_size;
  const bool compressed = is_gzip(head);
  if (compressed) {
    // Compressed data cut short or damaged cannot be told from its first bytes: it is unpacked
    // whole (its table is still left to the opening).
    if (head.size() < file_size) return {Kind::NeedsWholeFile};
    Result<std::string> plain = gzip_decompress(head, kMaxFontFileBytes);
    if (!plain) return {Kind::Refused};
    unpacked = std::move(*plain);
    data = unpacked;
    data_size = unpacked.size();
  }
  if (is_psf1(data) || is_psf2(data)) {
    const Result<PsfHeader> header = read_psf_header(data);
    if (!header || header->glyphs_end > data_size ||
        !check_editable_shape(header->format, header->width, header->height, header->glyph_count)) {
      return {Kind::Refused};
    }
    return {Kind::EditablePsf, header->height};
  }
  // Compressed data that is no PSF font is no font the list shows, nor is a BDF file; other
  // data is a raw font when its size is one's.
  if (compressed || is_bdf(data)) return {Kind::Refused};
  return {Kind::ListedBySize};
}

Result<FontFile> editable_font(std::string_view bytes, const std::string& name) {
  const bool raw_by_size = has_raw_font_size(bytes.size()) && !has_font_format_ending(name);
  const bool other_format =
      is_psf1(bytes) || is_psf2(bytes) || is_gzip(bytes) || has_psf_name(name);
  if (raw_by_size || !other_format) {
    // As ever: the first 4096 bytes, a font when they are 4096 or 3584.
    const std::string_view image = bytes.substr(0, kRawVgaBytes);
    if (!has_raw_font_size(image.size())) return fail("Invalid Font File ...");
    return raw_font_of(std::string(image));
  }
  Result<FontFile> font = read_font_file(bytes, name);
  if (!font) return fail("Invalid Font File ...;" + font.error().message);
  if (font->format == FontFormat::Raw) return font;
  if (!FontEditSession::is_psf_format(font->format)) {
    return fail(std::string("Invalid Font File ...;a ") + format_name(font->format) +
                " font: only raw and PSF fonts can be edited");
  }
  KALVOSET_TRY(check_editable_shape(font->format, font->width, font->height, font->glyph_count));
  return font;
}

FontEditSession::FontEditSession(Console& con, FontLib& lib, std::string file_name,
                                 std::string image, FileStamp stamp)
    : con_(con),
      lib_(lib),
      file_name_(std::move(file_name)),
      font_(raw_font_of(image)),
      original_(font_),
      file_bytes_(image),
      plain_bytes_(std::move(image)),
      stamp_(stamp) {
  rom_image_ = lib_.rom_image(height());
}

FontEditSession::FontEditSession(Console& con, FontLib& lib, std::string file_name, FontFile font,
                                 std::string file_bytes, FileStamp stamp)
    : con_(con),
      lib_(lib),
      file_name_(std::move(file_name)),
      font_(std::move(font)),
      original_(font_),
      file_bytes_(std::move(file_bytes)),
      stamp_(stamp) {
  if (font_.gzipped) {
    Result<std::string> plain = gzip_decompress(file_bytes_, kMaxFontFileBytes);
    if (plain) plain_bytes_ = std::move(*plain);
  } else {
    plain_bytes_ = file_bytes_;
  }
  rom_image_ = lib_.rom_image(height());
}

void FontEditSession::start_from(std::string working, FileStamp stamp) {
  start_from(raw_font_of(std::move(working)), stamp);
}

void FontEditSession::start_from(FontFile working, FileStamp stamp) {
  font_ = std::move(working);
  rom_image_ = lib_.rom_image(height());
  stamp_ = stamp;
}

void FontEditSession::set_unicode(std::optional<UnicodeTable> table) {
  if (!is_psf()) return;
  font_.unicode = std::move(table);
}

std::string FontEditSession::page_image(int page) const {
  const std::size_t size = 256 * static_cast<std::size_t>(height());
  const std::size_t from = static_cast<std::size_t>(page) * size;
  std::string image = from < font_.glyphs.size() ? font_.glyphs.substr(from, size) : std::string();
  image.resize(size, '\0');
  return image;
}

std::string FontEditSession::original() const {
  return original_.glyphs.substr(0, 256 * static_cast<std::size_t>(original_.height));
}

Result<std::string> FontEditSession::plain_file_bytes() const {
  if (font_ == original_) return plain_bytes_;
  if (font_.format == FontFormat::Raw) return font_.glyphs;
  return write_psf_over(font_, original_, plain_bytes_);
}

Result<std::string> FontEditSession::file_bytes() const {
  // Unchanged, the file is written back exactly as it was (its compressed form too).
  if (font_ == original_) return file_bytes_;
  Result<std::string> plain = plain_file_bytes();
  if (!plain || !font_.gzipped) return plain;
  return gzip_compress(*plain);
}

void FontEditSession::store(int code, const Glyph& glyph) {
  if (code < 0 || code >= font_.glyph_count) return;
  font_.glyphs = image_with_glyph(code, glyph, height(), font_.glyphs);
  show_title();
}

void FontEditSession::show_title() {
  con_.set_title("Kalvoset - " + font_file_name(file_name_) + (modified() ? " *" : ""));
}

UntilEnd<CloseAnswer> FontEditSession::answer_close() {
  if (!modified()) {
    closed_with_ = Ending::Unchanged;
    return CloseAnswer::End;
  }
  KALVOSET_TRY_ASSIGN(const int answer,
                      con_.message_box("Save (modified) font file ?", {"Yes", "No"}));
  if (answer == 2) {
    closed_with_ = Ending::GivenUp;
    return CloseAnswer::End;
  }
  if (answer == 1) {
    // A save that did not happen keeps the edit open, as leaving does.
    KALVOSET_TRY_ASSIGN(const bool saved, save());
    if (saved) {
      closed_with_ = Ending::Saved;
      return CloseAnswer::End;
    }
  }
  return CloseAnswer::Stay;
}

void FontEditSession::load_into_adapter() {
  lib_.load_image(working());
  if (page_count() > 1) {
    lib_.load_second_set(page_image(1), height());
    con_.keep_text_in_first_set();
  }
}

void FontEditSession::show_page(int page) {
  if (page < 0 || page >= page_count()) return;
  page_ = page;
  Console& con = con_;
  con.begin_batch();
  const CursorShape shape = con.set_cursor(CursorShape::Hidden);
  const std::string previous = con.set_colour("W+/BG");
  // Every glyph goes into its cell: control codes show their glyphs.
  for (int n = 0; n < 256; ++n) {
    con.write_glyph(layout::kMapTop + n / 32, layout::kMapLeft + n % 32, page_ * 256 + n);
  }
  if (page_count() > 1) {
    con.write_at(layout::kPageRow, layout::kPageCol,
                 page_ == 0 ? " Glyphs   0-255 " : " Glyphs 256-511 ");
  }
  con.set_colour(previous);
  con.set_cursor(shape);
  con.end_batch();
}

std::vector<char32_t> FontEditSession::glyph_characters() const {
  std::vector<char32_t> characters;
  if (!font_.unicode) return characters;
  characters.assign(static_cast<std::size_t>(glyph_count()), 0);
  for (std::size_t g = 0; g < characters.size() && g < font_.unicode->size(); ++g) {
    const GlyphChars& entry = (*font_.unicode)[g];
    if (!entry.singles.empty()) characters[g] = entry.singles.front();
  }
  return characters;
}

void FontEditSession::tell_glyph_characters() {
  con_.set_glyph_characters(glyph_characters());
}

std::optional<int> FontEditSession::undo_kept_edit() {
  std::optional<UndoHistory<std::string, int>::Step> step = kept_edits_.undo(font_.glyphs);
  if (!step) return std::nullopt;
  font_.glyphs = std::move(step->state);
  load_into_adapter();
  show_title();
  return step->tag;
}

std::optional<int> FontEditSession::redo_kept_edit() {
  std::optional<UndoHistory<std::string, int>::Step> step = kept_edits_.redo(font_.glyphs);
  if (!step) return std::nullopt;
  font_.glyphs = std::move(step->state);
  load_into_adapter();
  show_title();
  return step->tag;
}

UntilEnd<FontEditSession::Ending> FontEditSession::run(RunState& run_state) {
  Console& con = con_;
  // While the font edit runs, the window's close button asks about its changes, and the
  // title names the font; both go with the edit, however it ends.
  struct WindowDuties {
    Console& con;
    ~WindowDuties() {
      con.set_close_handler(nullptr);
      con.set_title("Kalvoset");
    }
  } duties{con};
  con.set_close_handler([this] { return answer_close(); });
  show_title();
  con.clear(2, 0);
  con.begin_batch();
  // The editing colour stays current for the rest of the font edit.
  con.set_colour("W+/BG");
  con.clear(3, 0, 14, 33);
  con.write_at(3, 10, "CHARACTER MAP");
  // A PSF font names its version, and "+U" when it has a Unicode table.
  const std::string format =
      is_psf() ? std::string(format_name(font_.format)) + (font_.unicode ? "+U" : "")
               : std::string(font_.glyphs.size() == 4096 ? "VGA" : "EGA");
  const std::string font_line = file_name_ + " - 8 x " + std::to_string(height()) + " - " + format;
  // A name longer than 18 characters would start left of the screen: it starts at column 0.
  const int font_line_col = std::max((33 - static_cast<int>(font_line.size())) / 2, 0);
  con.write_at(14, font_line_col, font_line);
  con.box(4, 0, 13, 33, true);
  con.clear(3, 35, 7, 53);
  con.box(4, 35, 7, 53);
  con.write_at(3, 41, "STATUS");
  con.write_at(5, 37, "Sample Char");
  con.write_at(6, 37, "ASCII-Value");
  // The adapter's second character set is there before the map's cells show it. The title
  // bar, written before, is put back as it was when the font edit ends.
  const ScreenSave title_bar =
      con.save(layout::kTitleRow, 0, layout::kTitleRow, Adapter::kCols - 1);
  load_into_adapter();
  tell_glyph_characters();
  show_page(0);
  draw_sample_character(con, 0);
  run_state.map_position = MapPosition{};
  con.end_batch();
  // Leaving the font edit: the adapter has one character set again, and the front-ends draw
  // no cell with this font's table. (At the end of input the screen stays as it stands.)
  auto leave = [&](Ending ending) -> UntilEnd<Ending> {
    if (page_count() > 1) {
      lib_.one_set();
      con.restore(title_bar);
    }
    con.set_glyph_characters({});
    return ending;
  };

  for (;;) {
    // The adapter draws the whole screen, the map included, with every change stored so far.
    load_into_adapter();
    CharacterSelection selection(con, run_state, *this);
    KALVOSET_TRY_ASSIGN(const std::optional<int> code, selection.run(SelectionMode::Edit));
    show_message(con, layout::kScreenTitleRow, "-+- CHARACTER EDITING SCREEN -+-", "W+/RB");
    if (code) {
      // A visit that changed the glyph (Enter, or Esc answered "Yes") is one kept edit.
      std::string before = font_.glyphs;
      CharacterEditingScreen editing(con, run_state, *this);
      KALVOSET_TRY(editing.run(*code));
      if (font_.glyphs != before) record_kept_edit(std::move(before), *code);
      continue;
    }
    // Leaving. The test compares contents, so a change undone asks nothing.
    if (!modified()) return leave(Ending::Unchanged);
    // A close request while the question is open is its Esc.
    const bool close_was_esc = con.set_close_is_esc(true);
    const UntilEnd<int> asked = con.message_box("Save (modified) font file ?", {"Yes", "No"});
    con.set_close_is_esc(close_was_esc);
    KALVOSET_TRY_ASSIGN(const int answer, asked);
    if (answer == 2) return leave(Ending::GivenUp);
    if (answer != 1) return leave(Ending::LeftUnsaved);
    // A save that did not happen (the disk is full, the file is read-only, the user kept
    // another program's newer version) would lose the edits: the font edit goes on instead,
    // and leaving asks again.
    KALVOSET_TRY_ASSIGN(const bool saved, save());
    if (saved) return leave(Ending::Saved);
  }
}

UntilEnd<bool> FontEditSession::save() {
  Console& con = con_;
  const ScreenSave saved = con.save();
  const CursorShape shape = con.cursor();
  const std::string path = font_file_name(file_name_);
  auto done = [&](bool result) -> UntilEnd<bool> {
    con.restore(saved);
    con.set_cursor(shape);
    return result;
  };

  if (!path.empty()) {
    const FileStamp now = con.files().stamp(path);
    // A file that has gone meanwhile is simply written anew: nobody's work is replaced.
    if (now.valid && stamp_.valid && now != stamp_) {
      KALVOSET_TRY_ASSIGN(const bool replace,
                          ask_replace(con, "File [" + path +
                                               "];was changed by another program since it was "
                                               "read !;;Replace it ?"));
      if (!replace) return done(false);
    }
    // A raw font is the first bytes of the file; a PSF font's file is all of it.
    const std::size_t raw_size = font_.glyphs.size();
    if (font_.format == FontFormat::Raw && !font_.gzipped && now.valid && now.size > raw_size) {
      KALVOSET_TRY_ASSIGN(
          const bool replace,
          ask_replace(con, "File [" + path + "];holds " + std::to_string(now.size) +
                               " bytes: only the first " + std::to_string(raw_size) +
                               " are the font !;;Replace it with the font ?"));
      if (!replace) return done(false);
    }
  }

  // The version the user agreed to replace: the safe writer checks it again just before the
  // rename, and a change made meanwhile, or an owner that would change, is asked about.
  Files::WriteOptions options;
  if (!path.empty()) {
    const FileStamp agreed = con.files().stamp(path);
    if (agreed.valid) options.expected = agreed;
  }
  // The file in its own format; a font that cannot be written so (a table value PSF1 cannot
  // hold) is told and nothing is written.
  Result<std::string> bytes = file_bytes();
  if (!bytes) {
    KALVOSET_TRY(
        con.message_box(fold_for_box("Error saving " + path + ": " + bytes.error().message)));
    return done(false);
  }
  // A font without a file name is not written (told below).
  FileStatus written = path.empty() ? FileStatus(file_failure(FileError{}))
                                    : con.files().write(path, *bytes, options);
  for (int asked = 0; !written && !path.empty() && asked < 4; ++asked) {
    const FileRefusal refusal = written.error().refusal;
    if (refusal == FileRefusal::ChangedMeanwhile) {
      KALVOSET_TRY_ASSIGN(const bool replace,
                          ask_replace(con, "File [" + path +
                                               "];was changed by another program since it was "
                                               "read !;;Replace it ?"));
      if (!replace) return done(false);
      const FileStamp agreed = con.files().stamp(path);
      options.expected = agreed.valid ? std::optional<FileStamp>(agreed) : std::nullopt;
    } else if (refusal == FileRefusal::OwnerWouldChange && !options.allow_owner_change) {
      KALVOSET_TRY_ASSIGN(const bool take_over,
                          ask_replace(con, "File [" + path +
                                               "];belongs to another user or group: the saved "
                                               "file will be yours !;;Save it ?"));
      if (!take_over) return done(false);
      options.allow_owner_change = true;
    } else {
      break;
    }
    written = con.files().write(path, *bytes, options);
  }
  if (written) {
    // The saved font is what the file now holds: leaving right after the save asks nothing.
    Result<std::string> plain = plain_file_bytes();
    if (plain) plain_bytes_ = std::move(*plain);
    file_bytes_ = std::move(*bytes);
    original_ = font_;
    stamp_ = con.files().stamp(path);
    show_title();
  } else {
    const std::string reason =
        path.empty() ? std::string("No file name") : written.error().reason();
    // Folded, so that a long name does not push the reason out of the box.
    KALVOSET_TRY(con.message_box(fold_for_box("Error saving " + path + ": " + reason)));
  }
  return done(written.has_value());
}

UntilEnd<> K_FNTEDIT(Console& con, FontLib& lib, RunState& run_state,
                     const std::string& file_name) {
  const std::string path = font_file_name(file_name);
  if (path.empty()) return {};
  // Unsaved work of an earlier run is offered back first (also when the file is gone).
  KALVOSET_TRY_ASSIGN(const RecoveryChoice recovered,
                      ask_about_recovery(con, run_state.recovery, con.files().resolve(path), path));
  if (!recovered.open) return {};

  // The whole file, as much as a font can have (a raw font is its first 4096 bytes); a file
  // that cannot be opened (or is no regular file) reads as nothing. The system's reason for
  // a file that cannot be opened or read (EIO, EACCES...) is told on a line of its own; a
  // directory or a FIFO is simply no font file.
  const FileResult<std::string> read = con.files().read(path, kMaxFontFileBytes + 1);
  const FileError read_error = read ? FileError{} : read.error();
  std::string bytes = read.value_or(std::string());
  Result<FontFile> font = editable_font(bytes, path);
  if (!recovered.copy && !font) {
    std::string message = font.error().message;
    if (message == "Invalid Font File ...") {
      if (!read && read_error.code != 0 && read_error.code != EISDIR && read_error.code != EINVAL) {
        message += ";" + read_error.reason();
      }
    } else {
      message = fold_for_box(message);
    }
    KALVOSET_TRY(con.message_box(message));
    return {};
  }
  const FileStamp stamp = con.files().stamp(path);
  auto open_session = [&]() -> FontEditSession {
    if (font && (font->format != FontFormat::Raw || font->gzipped)) {
      return FontEditSession(con, lib, file_name, std::move(*font), std::move(bytes), stamp);
    }
    // A raw font's image; recovered work over a file that is no font starts from the file's
    // first bytes as ever.
    std::string image = font ? std::move(font->glyphs) : bytes.substr(0, kRawVgaBytes);
    return FontEditSession(con, lib, file_name, std::move(image), stamp);
  };
  FontEditSession session = open_session();
  // The file stays as it is until a save; its stamp is the one the copy's edit read, so that
  // a save over another program's change asks first.
  if (recovered.copy) {
    if (recovered.copy->format == "raw") {
      session.start_from(recovered.copy->image, recovered.copy->stamp);
    } else {
      // Checked when it was offered: a copy that does not read as a font is never recovered.
      Result<FontFile> copied = font_of_copy(*recovered.copy, path);
      if (copied) session.start_from(std::move(*copied), recovered.copy->stamp);
    }
  }
  FontEditRecovery kept(con, run_state.recovery, session, con.files().resolve(path),
                        recovered.copy);
  const UntilEnd<FontEditSession::Ending> ran = session.run(run_state);
  // Saved or given up (on leaving or at the window's close), the copy goes; left at the
  // question with Esc, or cut off by the end of input, it stays as a safety net.
  const std::optional<FontEditSession::Ending> ending =
      ran ? std::optional<FontEditSession::Ending>(*ran) : session.closed_with();
  if (ending && *ending != FontEditSession::Ending::LeftUnsaved) kept.discard();
  if (!ran) return Failure(ran.error());
  return {};
}

}  // namespace kalvoset
