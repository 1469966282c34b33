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

  int input_col() const { return label.empty() ? col : col + static_cast<int>(label.size()) + 1; }
  const std::string& text() const { return std::get<std::string>(value); }
  int number() const { return std::get<int>(value); }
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
  UntilEnd<int> pick_list(int top, int left, int bottom, int right,
                          const std::vector<std::string>& items, int start,
                          const PickCallback& callback);
  // ";" breaks lines; no options gives "Ok". Returns the option number, 0 on Esc.
  UntilEnd<int> message_box(const std::string& message,
                            const std::vector<std::string>& options = {});
  // Runs the fields; returns when Enter leaves the last field or on Esc. The last key tells
  // which (13 or 27), and so does the value returned. Values are updated in place.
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
  // A front-end poll, counted against the idle poll limit; the end of input once it is reached.
  UntilEnd<int> poll_frontend();
  // Dialog helpers: text cells in a given attribute on the screen only (never the printer),
  // cut at the screen's edge; and whether a key is waiting, without taking it away.
  void put_cells(int row, int col, std::string_view text, std::uint8_t attr);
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
  bool field_status_ = true;
  bool echo_ = true;
  // Echoed print output that filled a row's last column: the screen's state just after it
  // (text generation). While nothing has changed since, the next character printed starts
  // the next row, since the adapter's cursor cannot stand past column 79.
  std::optional<std::uint64_t> print_wrap_after_;
  bool insert_mode_ = false;
  Files files_;
  Printer printer_;
};

}  // namespace kalvoset

// Evaluates a Result; on failure returns its error from the calling function, else gives its
// value to decl (a declaration or a variable):
//   KALVOSET_TRY_ASSIGN(const int key, con.key_wait());
#ifndef KALVOSET_TRY_ASSIGN
#define KALVOSET_TRY_ASSIGN(decl, expr) \
  KALVOSET_TRY_ASSIGN_IMPL_(KALVOSET_TRY_CONCAT_(kalvoset_try_value_, __LINE__), decl, expr)
#define KALVOSET_TRY_CONCAT_(a, b) KALVOSET_TRY_CONCAT_IMPL_(a, b)
#define KALVOSET_TRY_CONCAT_IMPL_(a, b) a##b
#define KALVOSET_TRY_ASSIGN_IMPL_(tmp, decl, expr)              \
  auto tmp = (expr);                                            \
  if (!tmp) return ::kalvoset::Failure(std::move(tmp).error()); \
  decl = std::move(tmp).value()
#endif
