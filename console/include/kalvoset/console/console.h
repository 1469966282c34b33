// Console services: colour, positioned output, regions and boxes, screen save and
// restore, display batches, cursor, keys and key redirection, pick list, message box,
// field entry, files and printer. One Console per run of the program; it writes into
// the adapter's text memory and a front-end presents it and delivers keys.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kalvoset/base/result.h"
#include "kalvoset/console/files.h"
#include "kalvoset/console/frontend.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/console/printer.h"
#include "kalvoset/platform/adapter.h"

namespace kalvoset {

// The end of input: no key will ever come (a headless script ran out, the window was
// closed, or a headless run's key polls reached their limit). A key wait or poll gives it
// instead of a key; every dialogue and screen that gets it returns it at once, drawing
// nothing more, so the run ends where it stands and the screen stays as it was.
struct InputEnded {
  // True when the key polls that found no key reached the limit (set_idle_poll_limit).
  bool poll_limit = false;
  // True when the user closed the window and the close was answered by ending the run.
  bool closed = false;
};

// What something that reads keys gives: its value, or the end of input.
template <class T = void>
using UntilEnd = Result<T, InputEnded>;

// The shapes of the text cursor (the adapter's numbers).
enum class CursorShape {
  Hidden = 0,
  Underline = 1,
  Block = 3,  // the full cell
};

// How the answer to a close request (the window's close button) goes on.
enum class CloseAnswer {
  Stay,  // back to what was open, as if nothing had come
  End,   // the run ends: the key read gives the end of input (InputEnded::closed)
};

// Pick list: why the callback is called, and what it answers.
enum class PickEvent {
  Idle,        // no key is waiting
  PastTop,     // Up on the first line
  PastBottom,  // Down on the last line
  Key,         // a key the list does not handle itself (last_key tells which)
  NoItems,     // the list is empty
};
enum class PickAnswer {
  Close,      // the list ends with 0
  Choose,     // the list ends with the current line
  GoOn,       // the list goes on
  JumpToKey,  // to the next line that starts with the last key's character
};

// A rectangle of the screen with its colours.
struct ScreenSave {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
  std::vector<std::int16_t> glyphs;  // per cell: the glyph it shows (write_glyph), or -1
};

// Parses a colour text such as "W+/B", "W+/RB", "GR+/B", "N/W" into an attribute byte
// (background high nibble, foreground low nibble). Letters N B G R W in any order, "+"
// bright (also after the background: bright background). Empty or missing parts are black.
std::optional<std::uint8_t> parse_colour(std::string_view text);

inline constexpr std::uint8_t kHighlightAttr = 0x70;  // black on white

// One field of a field entry.
struct Field {
  int row = 0;
  int col = 0;        // where the label starts
  std::string label;  // written at (row, col); the input area starts one column after it
  std::string name;   // the variable's name (cDestFont, nASCII1, ...)
  // The variable: a text (its length is the field's width) or a number (width from the picture).
  std::variant<std::string, int> value;
  std::string picture;                       // "", "@!", "@K!", "999"
  std::optional<std::pair<int, int>> range;  // inclusive; tested only when the value changed
  // Condition tested when the field is left (not on Esc); false keeps the field active.
  std::function<bool(const std::vector<Field>& fields, std::size_t index)> valid;
  // A left click that hits no field while this one is edited: the value it stands for, which
  // the field takes as if typed (the export takes the code of a character clicked on the map
  // behind it); a double click then leaves the field as Enter does. Nothing: the click does
  // nothing.
  std::function<std::optional<std::variant<std::string, int>>(const MouseEvent& click)> value_at;

  int input_col() const { return label.empty() ? col : col + static_cast<int>(label.size()) + 1; }
  const std::string& text() const { return std::get<std::string>(value); }
  int number() const { return std::get<int>(value); }
};

// The lines of a pick list, read in place: a list of strings, or any list whose entries
// hold their line, so that a long list is not copied to be shown.
class PickItems {
 public:
  // NOLINTNEXTLINE(google-explicit-constructor): a list of strings is its own lines.
  PickItems(const std::vector<std::string>& lines)
      : entries_(&lines), count_(lines.size()), line_of_(&line_of_strings) {}
  // The entries of list, whose line line_of gives.
  template <class Entry>
  static PickItems of(const std::vector<Entry>& list,
                      const std::string& (*line_of)(const Entry& entry)) {
    return PickItems(&list, list.size(), line_of, &line_of_entry<Entry>);
  }

  std::size_t size() const { return count_; }
  const std::string& operator[](std::size_t index) const {
    return line_of_(entries_, index, entry_line_);
  }

 private:
  // The entry's line reader, kept as a function pointer of another type and called as its own.
  using EntryLine = void (*)();
  using LineOf = const std::string& (*)(const void* entries, std::size_t index, EntryLine line);

  template <class Entry>
  PickItems(const std::vector<Entry>* list, std::size_t count,
            const std::string& (*line_of)(const Entry&), LineOf reader)
      : entries_(list),
        count_(count),
        line_of_(reader),
        entry_line_(reinterpret_cast<EntryLine>(line_of)) {}

  static const std::string& line_of_strings(const void* entries, std::size_t index, EntryLine) {
    return (*static_cast<const std::vector<std::string>*>(entries))[index];
  }
  template <class Entry>
  static const std::string& line_of_entry(const void* entries, std::size_t index, EntryLine line) {
    const auto read = reinterpret_cast<const std::string& (*)(const Entry&)>(line);
    return read((*static_cast<const std::vector<Entry>*>(entries))[index]);
  }

  const void* entries_;
  std::size_t count_;
  LineOf line_of_;
  EntryLine entry_line_ = nullptr;
};

class Console {
 public:
  using KeyAction = std::function<void()>;
  // Pick list callback: (event, current item 1-based, window row 0-based) -> the answer,
  // or the end of input when the callback read keys and they ran out.
  using PickCallback = std::function<UntilEnd<PickAnswer>(PickEvent event, int item, int row)>;

  Console(Adapter& adapter, FrontEnd* frontend);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Adapter& adapter() { return adapter_; }
  void set_frontend(FrontEnd* fe) { frontend_ = fe; }
  FrontEnd* frontend() { return frontend_; }

  // ---- colour ----
  // Sets the colour text, returns the previous one. An unparsable text leaves the colour as it is.
  std::string set_colour(const std::string& text);
  const std::string& colour() const { return colour_text_; }
  std::uint8_t attr() const { return attr_; }

  // ---- positioned output ----
  // Writes the bytes of text as glyph codes at (row, col) in the current colour; nothing is
  // interpreted (a control code is a glyph). Output past column 79 is dropped. The cursor
  // stays after the text. When positioned output is directed to the printer, the text goes
  // to the printer instead.
  void write_at(int row, int col, std::string_view text);
  // Writes glyph number (0-511) of the font in the adapter at (row, col) in the current colour,
  // on the screen only: one of the first 256 as write_at writes its code; one of 256-511 with
  // attribute bit 3 set, which shows it in the adapter's 512-character mode (FontLib::
  // load_second_set). The cell is marked as showing that glyph (glyph_pictures).
  // Text written elsewhere always shows the first 256 glyphs: in the 512-character mode its
  // attribute's bit 3 is cleared (the foreground has 8 colours then).
  void write_glyph(int row, int col, int number);
  // The character the font's Unicode table gives each glyph (by glyph number; 0 for none;
  // empty for a font without a table): front-ends that draw characters show the cells
  // written by write_glyph with them.
  void set_glyph_characters(std::vector<char32_t> characters);
  // For the adapter's 512-character mode, once it is on: every cell on the screen that
  // write_glyph did not write gets bit 3 cleared, so that text written before shows the
  // first set too.
  void keep_text_in_first_set();
  const GlyphPictures& glyph_pictures() const { return pictures_; }
  // Positioned output to the printer (true) or the screen (false); returns the previous.
  bool set_device_printer(bool to_printer);

  void clear();                   // whole screen
  void clear(int top, int left);  // to the bottom-right corner
  void clear(int top, int left, int bottom, int right);
  void box(int top, int left, int bottom, int right, bool double_line = false);

  ScreenSave save(int top, int left, int bottom, int right) const;
  ScreenSave save() const { return save(0, 0, 24, 79); }
  void restore(const ScreenSave& s);

  // Output between begin and end is shown at once (nesting allowed).
  void begin_batch();
  void end_batch();

  // Returns the previous shape. A value that is none of the shapes changes nothing.
  CursorShape set_cursor(CursorShape shape);
  CursorShape cursor() const;
  void set_cursor_pos(int row, int col);

  // Shows the screen now (unless inside a display batch). Key waits and polls do it themselves.
  void refresh();

  // ---- keys ----
  UntilEnd<int> key_wait();  // blocking; the end of input when no key will come
  UntilEnd<int> key_poll();  // 0 when none; removes the key
  // Blocking, for a screen that answers the mouse: the next key or mouse event in the order
  // they came; the end of input when nothing more will come. A key becomes the last key; a
  // mouse event leaves it as it is. Key waits and polls pass mouse events over.
  UntilEnd<InputEvent> input_wait();
  // Once limit key polls (the pick list's look-ahead included) have found no key, every
  // further poll that finds none gives the end of input (InputEnded::poll_limit): a polling
  // loop that never ends shows up in a test. 0, the default, sets no limit.
  void set_idle_poll_limit(std::uint64_t limit) { idle_poll_limit_ = limit; }
  int last_key() const { return last_key_; }
  void push_keys(const std::vector<int>& codes);
  // Called before every key is read (waits and polls, typed or queued): the font edit tells
  // its recovery copy the working image there. One observer; an empty one removes it.
  void set_key_read_observer(std::function<void()> observer) {
    key_read_observer_ = std::move(observer);
  }

  // A close request (the window's close button) that arrives during a key wait or poll is
  // given to the handler, which may ask questions of its own; without a handler a close ends
  // the input at once. While the handler runs, a second close request is the Esc key; so it
  // is while close_is_esc is on (a question about leaving is open). An empty handler removes it.
  // Returns the handler before, for one that answers first and then hands the close on.
  using CloseHandler = std::function<UntilEnd<CloseAnswer>()>;
  CloseHandler set_close_handler(CloseHandler handler) {
    return std::exchange(close_handler_, std::move(handler));
  }
  // Returns the previous state.
  bool set_close_is_esc(bool on) { return std::exchange(close_is_esc_, on); }

  // The title of the window, for a front-end that shows one.
  void set_title(const std::string& title);
  const std::string& title() const { return title_; }

  // Key redirection: inside pick lists and field entries a bound key runs its action
  // instead of its usual effect.
  void bind_key(int code, KeyAction action);
  void unbind_key(int code);
  bool is_bound(int code) const;
  // Runs the action bound to code, if any; true when one ran.
  bool run_binding(int code);

  // ---- dialogs ----
  // Each gives the end of input when the keys run out before it is done; it then returns at
  // once, leaving the screen as it stands.
  // Returns the chosen item (1-based) or 0.
  UntilEnd<int> pick_list(int top, int left, int bottom, int right, const PickItems& items,
                          int start, const PickCallback& callback);
  UntilEnd<int> pick_list(int top, int left, int bottom, int right,
                          const std::vector<std::string>& items, int start,
                          const PickCallback& callback) {
    return pick_list(top, left, bottom, right, PickItems(items), start, callback);
  }
  // ";" breaks lines; no options gives "Ok". Returns the option number, 0 on Esc.
  UntilEnd<int> message_box(const std::string& message,
                            const std::vector<std::string>& options = {});
  // Runs the fields; returns when Enter leaves the last field or on Esc. The last key tells
  // which (13 or 27), and so does the value returned. Values are updated in place. A left
  // click on a field's text puts the cursor there (on another field: as if Tab had gone
  // there), on its label goes to it with the cursor at its start; see Field::value_at.
  UntilEnd<int> field_entry(std::vector<Field>& fields);
  // The field entry's status display on row 0 (insert mode); on by default.
  void set_field_status(bool on) { field_status_ = on; }

  // ---- print services ----
  // A line (CR LF, then the text) or the text alone, to the screen when the echo is on
  // and to the printer when printer output is on; form feed goes to the printer.
  void print_line(std::string_view text);
  void print_text(std::string_view text);
  void form_feed();
  bool set_echo(bool on);  // returns the previous state

  // ---- files and printer ----
  Files& files() { return files_; }
  Printer& printer() { return printer_; }

 private:
  UntilEnd<int> read_key(bool blocking);
  // The next event: queued ones first, then the front-end's (blocking: waits for one; else
  // nothing when none is waiting; polls that find nothing count against the idle poll
  // limit). With keys_only, mouse events are passed over. A close request is answered on the
  // way (see set_close_handler) and gives the Esc key, nothing, or the end of input.
  UntilEnd<std::optional<InputEvent>> next_input(bool blocking, bool keys_only);
  // A close request answered: the key it stands for (Esc), nothing (the read goes on), or
  // the end of input.
  UntilEnd<std::optional<int>> answer_close();
  // Dialog helpers: text cells in a given attribute on the screen only (never the printer),
  // cut at the screen's edge; and whether a key is waiting, without taking it away.
  void put_cells(int row, int col, std::string_view text, std::uint8_t attr);
  // Every text cell goes through here: the glyph mark goes, bit 3 as the mode needs.
  void put_text_cell(int row, int col, std::uint8_t ch, std::uint8_t attr);
  void mark_glyph(int row, int col, int number);
  // Shows the adapter through the front-end, telling it changed glyph pictures first.
  void present_now();
  UntilEnd<bool> key_pending();

  Adapter& adapter_;
  FrontEnd* frontend_;
  std::string colour_text_ = "W/N";
  std::uint8_t attr_ = 0x07;
  bool device_printer_ = false;
  int batch_depth_ = 0;
  int last_key_ = 0;
  std::vector<InputEvent> pushed_;  // queued codes and looked-at events, front first
  std::uint64_t idle_poll_limit_ = 0;
  std::uint64_t idle_polls_ = 0;
  std::map<int, KeyAction> bindings_;
  std::function<void()> key_read_observer_;
  CloseHandler close_handler_;
  bool close_is_esc_ = false;
  bool closed_ = false;  // a close request ended the input
  std::string title_ = "Kalvoset";
  bool field_status_ = true;
  bool echo_ = true;
  // Echoed print output that filled a row's last column: the screen's state just after it
  // (text generation). While nothing has changed since, the next character printed starts
  // the next row, since the adapter's cursor cannot stand past column 79.
  std::optional<std::uint64_t> print_wrap_after_;
  bool insert_mode_ = false;
  Files files_;
  Printer printer_;
  GlyphPictures pictures_;
  bool pictures_told_ = false;  // the front-end has the pictures as they are
};

}  // namespace kalvoset
