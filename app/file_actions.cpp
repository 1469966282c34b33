// Font file actions of the font list: conversion between the 14-row and the 16-row format
// (Tab), deletion (Del) and copy (Ins) of the highlighted font file. Each gives the list key
// handler's answer: go on when it is declined, cancelled or fails, close with the last key 1
// when it changed the directory, so that the list is read again.
#include <cstdlib>

#include "editor.h"
#include "kalvoset/base/text.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/formats/font_convert.h"

namespace kalvoset {

namespace {

constexpr std::size_t kNameWidth = 50;

// The highlighted line, or nothing when the number is outside the list.
const Editor::ListLine* line_at(const std::vector<Editor::ListLine>& list, int line) {
  if (line < 1 || line > static_cast<int>(list.size())) return nullptr;
  return &list[static_cast<std::size_t>(line - 1)];
}

// The size the list shows in positions 20-27 of the line.
long listed_size(const std::string& text) {
  if (text.size() < 27) return 0;
  return std::strtol(text.substr(19, 8).c_str(), nullptr, 10);
}

// Puts the screen copy of the key handler back: the action was declined, cancelled or failed.
PickAnswer restore_and_go_on(Editor& ed) {
  ed.con.restore(ed.screen_copy);
  ed.con.set_cursor(ed.screen_copy_cursor);
  return PickAnswer::GoOn;
}

// The list is read again: the last key becomes 1 and the list closes without a choice.
UntilEnd<PickAnswer> list_refresh(Editor& ed) {
  ed.con.push_keys({1});
  KALVOSET_TRY(ed.con.key_wait());
  return PickAnswer::Close;
}

// The output name entry shared by conversion and copy. Row 11 (when not empty) is written
// first; the field follows the label on row 12. False when the entry ended with Esc.
UntilEnd<bool> enter_output_name(Editor& ed, const std::string& row11, const std::string& label,
                                 std::string& output) {
  Console& con = ed.con;
  con.begin_batch();
  ed.FE_MESSAGE(23, "Enter the Name of the Output File", "W+/BR");
  ed.FE_MESSAGE(24, "<Esc>=Cancel", "W+/BR");
  con.end_batch();
  const int cursor = con.set_cursor(1);
  // Left and Right move the cursor in the field.
  con.unbind_key(key::kLeft);
  con.unbind_key(key::kRight);
  if (!row11.empty()) con.write_at(11, 2, row11);
  std::vector<Field> fields(1);
  fields[0].row = 12;
  fields[0].col = 2;
  fields[0].label = label;
  fields[0].name = "cFileOut";
  fields[0].value = pad_right(output, kNameWidth);
  fields[0].picture = "@K!";
  KALVOSET_TRY(con.field_entry(fields));
  ed.bind_left_right_to_nothing();
  con.set_cursor(cursor);
  con.clear(23, 0);
  if (con.last_key() == key::kEsc) return false;
  output = trim_right(fields[0].text());
  return true;
}

// The question for an output name that exists: 1 "NO" (name entry again), 2 "YES", else cancel.
// The name is looked for exactly as entered: a new file gets that name, so a file whose name
// differs only in case is not the one that would be replaced.
UntilEnd<int> overwrite_answer(Editor& ed, const std::string& output) {
  if (output.empty() || !ed.con.files().exists(output)) return 2;
  return ed.con.message_box("File [" + output + "] exists ! Overwrite ?", {"NO", "YES", "CANCEL"});
}

}  // namespace

UntilEnd<PickAnswer> Editor::FE_CONVERT(int line) {
  const ListLine* entry = line_at(font_list, line);
  if (entry == nullptr) return PickAnswer::GoOn;
  con.clear(2, 0);
  const std::string input = entry->name;
  const long size = listed_size(entry->text);
  const int height = size == 3584 ? 14 : 16;
  const char* source = height == 14 ? "EGA" : "VGA";
  const char* target = height == 14 ? "VGA" : "EGA";

  // The input is read whole; one that no longer has the size the list showed is refused
  // rather than converted with bytes missing.
  const std::optional<std::string> bytes =
      con.files().read(input, static_cast<std::size_t>(size > 0 ? size : 0) + 1);
  if (!bytes || static_cast<long>(bytes->size()) != size) {
    KALVOSET_TRY(con.message_box("Error OPENING Font File ..."));
    return restore_and_go_on(*this);
  }
  reference_image = *bytes;

  KALVOSET_TRY_ASSIGN(
      const int convert,
      con.message_box("Do you want to convert " + input + " to " + target + " ?", {"NO", "YES"}));
  if (convert == 1) return restore_and_go_on(*this);

  std::string output = suggested_output_name(input, height);
  for (;;) {
    KALVOSET_TRY_ASSIGN(
        const bool entered,
        enter_output_name(*this, std::string("Name of Input  File (") + source + ") " + input,
                          std::string("Name of Output File (") + target + ")", output));
    if (!entered) return restore_and_go_on(*this);
    KALVOSET_TRY_ASSIGN(const int answer, overwrite_answer(*this, output));
    if (answer == 1) continue;
    if (answer != 2) return restore_and_go_on(*this);
    break;
  }

  // Written completely before it replaces the target; on failure the target is as it was.
  FileError err;
  if (!con.files().write(output, convert_font(reference_image, height), &err)) {
    KALVOSET_TRY(con.message_box("Error creating " + output + ";;" + fold_for_box(err.reason())));
    return restore_and_go_on(*this);
  }
  KALVOSET_TRY(con.message_box("Font File [" + output + "] created ..."));
  con.restore(screen_copy);
  con.set_cursor(screen_copy_cursor);
  return list_refresh(*this);
}

UntilEnd<PickAnswer> Editor::FE_DELFILE(int line) {
  const ListLine* entry = line_at(font_list, line);
  if (entry == nullptr) return PickAnswer::GoOn;
  const std::string input = entry->name;
  // The deletion draws nothing of its own, so there is no screen to put back.
  KALVOSET_TRY_ASSIGN(const int answer,
                      con.message_box("Do you want to delete [" + input + "] ?", {"NO", "YES"}));
  if (answer != 2) return PickAnswer::GoOn;
  // A file that cannot be erased is still there when the list is read again.
  con.files().erase(input);
  return list_refresh(*this);
}

UntilEnd<PickAnswer> Editor::FE_COPYFIL(int line) {
  const ListLine* entry = line_at(font_list, line);
  if (entry == nullptr) return PickAnswer::GoOn;
  const std::string input = entry->name;
  std::string output;
  con.clear(2, 0);
  for (;;) {
    KALVOSET_TRY_ASSIGN(const bool entered,
                        enter_output_name(*this, "", "Copy File " + input + " to", output));
    if (!entered) return restore_and_go_on(*this);
    KALVOSET_TRY_ASSIGN(const int answer, overwrite_answer(*this, output));
    if (answer == 1) continue;
    if (answer != 2) return restore_and_go_on(*this);
    break;
  }
  // Onto the input itself, however spelled, the copy leaves the file unchanged.
  FileError err;
  if (!con.files().copy(input, output, &err)) {
    KALVOSET_TRY(con.message_box(fold_for_box("Error copying " + input + " to " + output) + ";;" +
                                 fold_for_box(err.reason())));
  }
  return list_refresh(*this);
}

}  // namespace kalvoset
