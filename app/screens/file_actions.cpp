// The font list's key handler and file actions.
#include "screens/file_actions.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "kalvoset/base/text.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/formats/font_convert.h"
#include "kalvoset/formats/font_file.h"
#include "screens/font_edit_session.h"
#include "screens/key_redirection.h"
#include "screens/message_line.h"
#include "screens/screen_layout.h"

namespace kalvoset {

namespace {

constexpr std::size_t kOutputNameWidth = 50;
constexpr std::size_t kListNameWidth = 12;

// The size the list shows in positions 20-27 of the line.
long listed_size(const std::string& text) {
  if (text.size() < 27) return 0;
  return std::strtol(text.substr(19, 8).c_str(), nullptr, 10);
}

// Positions 1-12 of a list line, put at the end of line: the name filled with blanks to 12
// characters; a longer name is cut, with "~" in its last place to show that it goes on.
void append_name_field(std::string& line, const std::string& name) {
  if (name.size() <= kListNameWidth) {
    line += name;
    line.append(kListNameWidth - name.size(), ' ');
  } else {
    line.append(name, 0, kListNameWidth - 1);
    line += '~';
  }
}

// What the user answers to a name that exists.
enum class OverwriteAnswer { EnterAgain, Write, Cancel };

// The question for an output name that exists: "NO" (the name entry again), "YES", "CANCEL".
// The name is looked for exactly as entered: a new file gets that name, so a file whose name
// differs only in case is not the one that would be replaced.
UntilEnd<OverwriteAnswer> ask_overwrite(Console& con, const std::string& output) {
  if (output.empty() || !con.files().exists(output)) return OverwriteAnswer::Write;
  KALVOSET_TRY_ASSIGN(
      const int button,
      con.message_box("File [" + output + "] exists ! Overwrite ?", {"NO", "YES", "CANCEL"}));
  if (button == 1) return OverwriteAnswer::EnterAgain;
  return button == 2 ? OverwriteAnswer::Write : OverwriteAnswer::Cancel;
}

}  // namespace

std::string font_list_line(const DirEntry& entry, const char* type) {
  // The size right-aligned in 8 places (a longer one in full), written without printf's
  // set-up, which a folder of thousands of fonts would pay as many times.
  char digits[24];
  const std::to_chars_result written =
      std::to_chars(std::begin(digits), std::end(digits), entry.size);
  const std::size_t digit_count = static_cast<std::size_t>(written.ptr - digits);
  const std::size_t size_width = std::max<std::size_t>(digit_count, 8);
  const char* shown = type != nullptr ? type : entry.size == 4096 ? "VGA" : "EGA";
  // Built in one string of its final size (a folder of thousands of fonts makes as many).
  std::string line;
  line.reserve(kListNameWidth + 2 + 3 + 2 + size_width + 1 + entry.date.size() + 1 +
               entry.time.size());
  append_name_field(line, entry.name);
  line += " [";
  line += shown;
  line += "] ";
  line.append(size_width - digit_count, ' ');
  line.append(digits, digit_count);
  line += ' ';
  line += entry.date;
  line += ' ';
  line += entry.time;
  return line;
}

std::string suggested_psf_output_name(const std::string& input_name, int input_height) {
  std::string lower = input_name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The longest ending first: ".psf.gz" before ".gz" alone is no PSF ending.
  for (const std::string ending : {".psfu.gz", ".psf.gz", ".psfu", ".psf"}) {
    if (lower.size() > ending.size() &&
        lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0) {
      const std::size_t stem = input_name.size() - ending.size();
      return suggested_output_name(input_name.substr(0, stem), input_height) +
             input_name.substr(stem);
    }
  }
  return suggested_output_name(input_name, input_height);
}

const FontListLine* FileActions::line_at(int line) const {
  if (line < 1 || line > static_cast<int>(list_.size())) return nullptr;
  return &list_[static_cast<std::size_t>(line - 1)];
}

// Puts the screen copy of the key handler back: the action was declined, cancelled or failed.
PickAnswer FileActions::restore_and_go_on() {
  con_.restore(screen_copy_);
  con_.set_cursor(screen_copy_cursor_);
  return PickAnswer::GoOn;
}

// The list is read again: the last key becomes 1 and the list closes without a choice.
UntilEnd<PickAnswer> FileActions::read_list_again() {
  con_.push_keys({1});
  KALVOSET_TRY(con_.key_wait());
  return PickAnswer::Close;
}

// The output name entry shared by conversion and copy. Row 11 (when not empty) is written
// first; the field follows the label on row 12. False when the entry ended with Esc.
UntilEnd<bool> FileActions::enter_output_name(const std::string& row11, const std::string& label,
                                              std::string& output) {
  Console& con = con_;
  con.begin_batch();
  show_message(con, layout::kPromptRow, "Enter the Name of the Output File", "W+/BR");
  show_message(con, layout::kKeysRow, "<Esc>=Cancel", "W+/BR");
  con.end_batch();
  const CursorShape cursor = con.set_cursor(CursorShape::Underline);
  // Left and Right move the cursor in the field.
  unbind_left_right(con);
  if (!row11.empty()) con.write_at(11, 2, row11);
  std::vector<Field> fields(1);
  fields[0].row = 12;
  fields[0].col = 2;
  fields[0].label = label;
  fields[0].name = "cFileOut";
  fields[0].value = pad_right(output, kOutputNameWidth);
  fields[0].picture = "@K!";
  KALVOSET_TRY(con.field_entry(fields));
  bind_left_right_to_nothing(con);
  con.set_cursor(cursor);
  con.clear(layout::kPromptRow, 0);
  if (con.last_key() == key::kEsc) return false;
  output = trim_right(fields[0].text());
  return true;
}

UntilEnd<std::optional<std::string>> FileActions::choose_output_name(const std::string& row11,
                                                                     const std::string& label,
                                                                     std::string suggestion) {
  std::string output = std::move(suggestion);
  for (;;) {
    KALVOSET_TRY_ASSIGN(const bool entered, enter_output_name(row11, label, output));
    if (!entered) return std::optional<std::string>();
    KALVOSET_TRY_ASSIGN(const OverwriteAnswer answer, ask_overwrite(con_, output));
    if (answer == OverwriteAnswer::Write) return std::optional<std::string>(output);
    if (answer == OverwriteAnswer::Cancel) return std::optional<std::string>();
  }
}

void FileActions::take_screen_copy() {
  screen_copy_ = con_.save();
  screen_copy_cursor_ = con_.cursor();
}

UntilEnd<PickAnswer> FileActions::handle_list_key(PickEvent event, int line) {
  Console& con = con_;
  // The file actions put this copy back when they are cancelled or fail.
  take_screen_copy();
  const int key = con.last_key();

  if (event != PickEvent::Key) return PickAnswer::GoOn;
  if (key == key::kEnter) return PickAnswer::Choose;
  if (key == key::kEsc) return PickAnswer::Close;
  if (key > 31 && key < 126) return PickAnswer::JumpToKey;
  switch (key) {
    case key::kTab:
      return convert(line);
    case key::kDel:
      return delete_file(line);
    case key::kIns:
      return copy_file(line);
    default:
      return PickAnswer::GoOn;
  }
}

UntilEnd<PickAnswer> FileActions::convert(int line) {
  Console& con = con_;
  const FontListLine* entry = line_at(line);
  if (entry == nullptr) return PickAnswer::GoOn;
  if (entry->psf_height != 0) return convert_psf(*entry);
  con.clear(2, 0);
  const std::string input = entry->name;
  const long size = listed_size(entry->text);
  const int height = size == 3584 ? 14 : 16;
  const char* source = height == 14 ? "EGA" : "VGA";
  const char* target = height == 14 ? "VGA" : "EGA";

  // The input is read whole; one that no longer has the size the list showed is refused
  // rather than converted with bytes missing.
  const FileResult<std::string> bytes =
      con.files().read(input, static_cast<std::size_t>(size > 0 ? size : 0) + 1);
  if (!bytes || static_cast<long>(bytes->size()) != size) {
    KALVOSET_TRY(con.message_box("Error OPENING Font File ..."));
    return restore_and_go_on();
  }
  return convert_and_write(input, source, target, suggested_output_name(input, height),
                           convert_font(*bytes, height));
}

UntilEnd<PickAnswer> FileActions::convert_psf(const FontListLine& entry) {
  Console& con = con_;
  con.clear(2, 0);
  const std::string& input = entry.name;
  // The font as it is now: one that is no longer a PSF font the list would show is refused.
  const FileResult<std::string> bytes = con.files().read(input, kMaxFontFileBytes + 1);
  Result<FontFile> font = bytes ? editable_font(*bytes, input) : fail("unreadable");
  if (!font || !FontEditSession::is_psf_format(font->format)) {
    KALVOSET_TRY(con.message_box("Error OPENING Font File ..."));
    return restore_and_go_on();
  }
  const int height = font->height;
  const std::string source = std::to_string(font->width) + "x" + std::to_string(height) + " PSF";
  const std::string target =
      std::to_string(font->width) + "x" + std::to_string(height == 14 ? 16 : 14) + " PSF";
  // The glyphs padded or trimmed as a raw font's are; the table, the header fields and the
  // compression stay.
  const Result<std::string> converted = write_font_file(with_height(std::move(*font), 30 - height));
  if (!converted) {
    KALVOSET_TRY(
        con.message_box(fold_for_box("Error OPENING Font File ...;" + converted.error().message)));
    return restore_and_go_on();
  }
  return convert_and_write(input, source, target, suggested_psf_output_name(input, height),
                           *converted);
}

UntilEnd<PickAnswer> FileActions::convert_and_write(const std::string& input,
                                                    const std::string& source,
                                                    const std::string& target,
                                                    std::string suggested_output,
                                                    const std::string& converted) {
  Console& con = con_;
  KALVOSET_TRY_ASSIGN(
      const int convert_answer,
      con.message_box("Do you want to convert " + input + " to " + target + " ?", {"NO", "YES"}));
  if (convert_answer == 1) return restore_and_go_on();

  KALVOSET_TRY_ASSIGN(
      const std::optional<std::string> chosen,
      choose_output_name(std::string("Name of Input  File (") + source + ") " + input,
                         std::string("Name of Output File (") + target + ")",
                         std::move(suggested_output)));
  if (!chosen) return restore_and_go_on();
  const std::string& output = *chosen;

  // Written completely before it replaces the target; on failure the target is as it was.
  if (const FileStatus written = con.files().write(output, converted); !written) {
    KALVOSET_TRY(con.message_box("Error creating " + output + ";;" +
                                 fold_for_box(written.error().reason())));
    return restore_and_go_on();
  }
  KALVOSET_TRY(con.message_box("Font File [" + output + "] created ..."));
  con.restore(screen_copy_);
  con.set_cursor(screen_copy_cursor_);
  return read_list_again();
}

UntilEnd<PickAnswer> FileActions::delete_file(int line) {
  Console& con = con_;
  const FontListLine* entry = line_at(line);
  if (entry == nullptr) return PickAnswer::GoOn;
  const std::string input = entry->name;
  // The deletion draws nothing of its own, so there is no screen to put back.
  KALVOSET_TRY_ASSIGN(const int answer,
                      con.message_box("Do you want to delete [" + input + "] ?", {"NO", "YES"}));
  if (answer != 2) return PickAnswer::GoOn;
  // A file that cannot be erased is still there when the list is read again.
  static_cast<void>(con.files().erase(input));
  return read_list_again();
}

UntilEnd<PickAnswer> FileActions::copy_file(int line) {
  Console& con = con_;
  const FontListLine* entry = line_at(line);
  if (entry == nullptr) return PickAnswer::GoOn;
  const std::string input = entry->name;
  con.clear(2, 0);
  KALVOSET_TRY_ASSIGN(const std::optional<std::string> chosen,
                      choose_output_name("", "Copy File " + input + " to", ""));
  if (!chosen) return restore_and_go_on();
  const std::string& output = *chosen;
  // Onto the input itself, however spelled, the copy leaves the file unchanged.
  if (const FileStatus copied = con.files().copy(input, output); !copied) {
    KALVOSET_TRY(con.message_box(fold_for_box("Error copying " + input + " to " + output) + ";;" +
                                 fold_for_box(copied.error().reason())));
  }
  return read_list_again();
}

}  // namespace kalvoset
