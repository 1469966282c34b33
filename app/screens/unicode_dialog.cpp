// The Unicode values of a glyph: shown and edited.
#include "screens/unicode_dialog.h"

#include <string>
#include <vector>

#include "kalvoset/base/text.h"
#include "kalvoset/console/keys.h"
#include "screens/key_redirection.h"
#include "screens/message_line.h"
#include "screens/screen_layout.h"
#include "unicode_edits.h"

namespace kalvoset {

namespace {

constexpr int kValuesWidth = Adapter::kCols - layout::kUnicodeLeft;  // 45 columns
// Rows in the box: title on 15, values on 16 and 17, the entry field on 19, the message on 20.
constexpr int kBoxTop = 15, kBoxBottom = 21, kBoxLeft = 2, kBoxRight = 77;
constexpr std::size_t kFieldWidth = 30;

// The text folded at blanks into lines of at most width; more lines than max_lines end the
// last one in "...".
std::vector<std::string> fold(const std::string& text, std::size_t width, std::size_t max_lines,
                              const std::string& indent) {
  // Words are added while the line still fits. At width 45, "Unicode:" takes 8 columns and each "
  // U+00C4" 7 more, so five values fit (43); the sixth starts the next line after the indent.
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    const std::string joined = line.empty() ? word : line + " " + word;
    // The first word is taken even when it is wider than width; otherwise an empty line would be
    // stored ahead of it.
    if (joined.size() <= width || line.empty()) {
      line = joined;
      continue;
    }
    lines.push_back(line);
    line = indent + word;
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() > max_lines) {
    lines.resize(max_lines);
    std::string& last = lines.back();
    // Makes room for the four characters of " ...": at width 45 a last line of 43 is cut to 41 and
    // ends at exactly 45.
    if (last.size() + 4 > width) last.resize(width - 4);
    last += " ...";
  }
  return lines;
}

std::string values_of(const FontEditSession& session, int glyph) {
  if (!session.unicode()) return "no table";
  const UnicodeTable& table = *session.unicode();
  // The table may be shorter than the font; a glyph past its end counts as having no values.
  if (glyph < 0 || static_cast<std::size_t>(glyph) >= table.size()) return "none";
  const std::string text = glyph_values_text(table[static_cast<std::size_t>(glyph)]);
  return text.empty() ? "none" : text;
}

}  // namespace

void draw_unicode_values(Console& con, const FontEditSession& session, int glyph) {
  if (!session.is_psf()) return;
  const CursorShape shape = con.set_cursor(CursorShape::Hidden);
  const std::string previous = con.set_colour("W+/B");
  // The whole area is cleared first, since the glyph shown before may have filled more lines.
  con.clear(layout::kUnicodeTop, layout::kUnicodeLeft, layout::kUnicodeBottom, Adapter::kCols - 1);
  const std::vector<std::string> lines =
      fold("Unicode: " + values_of(session, glyph), kValuesWidth,
           layout::kUnicodeBottom - layout::kUnicodeTop + 1, "         ");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    con.write_at(layout::kUnicodeTop + static_cast<int>(i), layout::kUnicodeLeft, lines[i]);
  }
  con.set_colour(previous);
  con.set_cursor(shape);
}

// Each round draws the box with the current values and the last message, reads one value and adds
// or removes it. Errors do not leave the loop; they become the message of the next round.
UntilEnd<> UnicodeDialog::run(int glyph) {
  Console& con = con_;
  const ScreenSave saved = con.save();
  const CursorShape shape = con.cursor();
  const std::string previous = con.set_colour("W+/B");
  // The field entry needs Left and Right for itself.
  unbind_left_right(con);
  const std::string title = " UNICODE VALUES OF GLYPH " + std::to_string(glyph) + " ";
  std::string message;
  std::string message_colour = "W+/B";

  for (;;) {
    con.begin_batch();
    con.set_colour("W+/B");
    con.clear(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
    con.box(kBoxTop, kBoxLeft, kBoxBottom, kBoxRight);
    // For glyph 65 the title has 28 characters and starts in column (80 - 28) / 2 = 26.
    con.write_at(kBoxTop, (Adapter::kCols - static_cast<int>(title.size())) / 2, title);
    // The width is 77 - 2 - 3 = 72: columns 4-75, which leaves a blank before the right border.
    // The message below is cut to the same width.
    const std::vector<std::string> lines =
        fold("Values: " + values_of(session_, glyph), kBoxRight - kBoxLeft - 3, 2, "        ");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      con.write_at(kBoxTop + 1 + static_cast<int>(i), kBoxLeft + 2, lines[i]);
    }
    if (!message.empty()) {
      con.set_colour(message_colour);
      con.write_at(kBoxBottom - 1, kBoxLeft + 2,
                   message.substr(0, static_cast<std::size_t>(kBoxRight - kBoxLeft - 3)));
      con.set_colour("W+/B");
    }
    show_message(con, layout::kPromptRow,
                 "A value of the glyph is removed, another one added; <Esc>=Done", "W+/BR");
    show_message(con, layout::kKeysRow, "Type U+00C4, or U+0041+0308 for a sequence", "W+/BR");
    con.end_batch();

    // Built anew each round, so the field starts blank again after a value or an error.
    std::vector<Field> field(1);
    field[0].row = kBoxTop + 4;
    field[0].col = kBoxLeft + 2;
    field[0].label = "Value to add or remove";
    field[0].name = "cUnicode";
    field[0].value = std::string(kFieldWidth, ' ');
    field[0].picture = "@!";
    KALVOSET_TRY(con.field_entry(field));
    const std::string typed = trim_right(field[0].text());
    // Esc ends the dialogue even when something was typed; that text is dropped.
    if (con.last_key() == key::kEsc || typed.empty()) break;

    const Result<std::u32string> value = parse_unicode_value(typed);
    if (!value) {
      message = value.error().message;
      message_colour = "GR+/B";
      continue;
    }
    // A copy: the session keeps its own table until set_unicode, so a failed edit changes nothing
    // there.
    std::optional<UnicodeTable> table = session_.unicode();
    // The table and its size are checked before the glyph's entry is read. Adding gets the
    // optional itself, not *table, because there may be no table yet.
    Result<TableEdit> edit =
        table && static_cast<std::size_t>(glyph) < table->size() &&
                glyph_has_value((*table)[static_cast<std::size_t>(glyph)], *value)
            ? remove_unicode_value(*table, glyph, *value)
            : add_unicode_value(table, session_.glyph_count(), glyph, *value);
    if (!edit) {
      message = edit.error().message;
      message_colour = "GR+/B";
      continue;
    }
    // The new table must be in the session before tell_glyph_characters is called.
    session_.set_unicode(std::move(table));
    session_.tell_glyph_characters();
    message = edit->message;
    message_colour = "W+/B";
  }

  // Counterpart of unbind_left_right above, done once no further field entry follows.
  bind_left_right_to_nothing(con);
  con.set_colour(previous);
  con.restore(saved);
  con.set_cursor(shape);
  return {};
}

}  // namespace kalvoset
