// The mouse in the console's dialogs: the input wait that gives mouse events beside keys,
// clicks, double clicks and the wheel in the pick list, clicks on a message box's options,
// clicks in a field entry's fields and on what a field takes a value from.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kalvoset/console/console.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {
namespace {

using namespace kalvoset::key;

// Keys and mouse events from a script; a poll sees them as a wait does.
class MouseFrontEnd : public FrontEnd {
 public:
  void present(const Adapter&) override {}
  std::optional<int> wait_key() override {
    while (!events.empty()) {
      const InputEvent e = events.front();
      events.pop_front();
      if (const int* code = std::get_if<int>(&e)) return *code;
    }
    return std::nullopt;
  }
  int poll_key() override { return wait_key().value_or(0); }
  std::optional<InputEvent> wait_input() override {
    if (events.empty()) return std::nullopt;
    const InputEvent e = events.front();
    events.pop_front();
    return e;
  }
  std::optional<InputEvent> poll_input() override { return wait_input(); }

  std::deque<InputEvent> events;
};

MouseEvent press_at(int row, int col, int clicks = 1, MouseButton button = MouseButton::kLeft) {
  return MouseEvent{MouseAction::kPress, row, col, button, clicks};
}
MouseEvent release_at(int row, int col) {
  return MouseEvent{MouseAction::kRelease, row, col, MouseButton::kLeft, 1};
}
MouseEvent wheel(bool up, int row = 0, int col = 0) {
  return MouseEvent{up ? MouseAction::kWheelUp : MouseAction::kWheelDown, row, col,
                    MouseButton::kNone, 1};
}
// A double click as the front-ends deliver it.
std::vector<InputEvent> double_click(int row, int col) {
  return {press_at(row, col), release_at(row, col), press_at(row, col, 2), release_at(row, col)};
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i)
    v.push_back("Line " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  return v;
}

class MouseDialogTest : public ::testing::Test {
 protected:
  MouseDialogTest() : console(adapter, &fe) {}
  void script(const std::vector<InputEvent>& events) {
    fe.events.assign(events.begin(), events.end());
  }
  Adapter adapter;
  MouseFrontEnd fe;
  Console console;
};

TEST_F(MouseDialogTest, InputWaitGivesMouseEventsBesideKeysAndKeyWaitsPassThemOver) {
  script({'a', press_at(3, 4), 'b', wheel(true, 7, 8), 'c'});
  EXPECT_EQ(console.input_wait().value(), InputEvent{'a'});
  EXPECT_EQ(console.input_wait().value(), InputEvent{press_at(3, 4)});
  EXPECT_EQ(console.last_key(), 'a');  // a mouse event is no key
  EXPECT_EQ(console.key_wait().value(), 'b');
  EXPECT_EQ(console.key_wait().value(), 'c');  // the wheel is passed over
  EXPECT_FALSE(console.input_wait().has_value());

  // Queued keys come first, in their order.
  script({press_at(1, 1), 'z'});
  console.push_keys({'x'});
  EXPECT_EQ(console.input_wait().value(), InputEvent{'x'});
  EXPECT_EQ(console.input_wait().value(), InputEvent{press_at(1, 1)});
  EXPECT_EQ(console.key_poll().value(), 'z');
}

struct PickCase {
  const char* name;
  int start;
  std::vector<InputEvent> events;  // an Enter follows unless the events choose
  int expected;
};

// A list of 30 lines in a window of 5 rows (rows 5-9, columns 10-30).
TEST_F(MouseDialogTest, PickListClicksDoubleClicksAndTheWheel) {
  const std::vector<PickCase> cases = {
      {"a click highlights its line", 1, {press_at(7, 12), release_at(7, 12)}, 3},
      {"a click on the window's last column", 1, {press_at(9, 30)}, 5},
      {"a click left of the window changes nothing", 1, {press_at(7, 9)}, 1},
      {"a click right of the window changes nothing", 1, {press_at(7, 31)}, 1},
      {"a click above the window changes nothing", 2, {press_at(4, 12)}, 2},
      {"the right button changes nothing", 1, {press_at(8, 12, 1, MouseButton::kRight)}, 1},
      {"a click counts from the line at the window's top", 12, {press_at(5, 12)}, 8},
      {"a double click chooses its line", 1, double_click(8, 20), 4},
      {"the wheel moves one line a notch", 4, {wheel(false), wheel(false), wheel(true)}, 5},
      {"the wheel stops at the first line", 2, {wheel(true), wheel(true), wheel(true)}, 1},
      {"the wheel scrolls the window", 5, {wheel(false), press_at(5, 12)}, 2},
      {"a drag changes nothing", 1, {MouseEvent{MouseAction::kDrag, 8, 12}}, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    script(tc.events);
    fe.events.push_back(kEnter);
    EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(30), tc.start, nullptr).value(),
              tc.expected);
  }
}

TEST_F(MouseDialogTest, PickListClickBelowTheLastLineAndTheCallbackSeesEnter) {
  std::vector<std::pair<PickEvent, int>> calls;
  const Console::PickCallback callback = [&](PickEvent event, int item,
                                             int) -> UntilEnd<PickAnswer> {
    if (event == PickEvent::Idle) return PickAnswer::GoOn;
    calls.emplace_back(event, item);
    if (event == PickEvent::Key && console.last_key() == kEnter) return PickAnswer::Choose;
    if (event == PickEvent::Key && console.last_key() == kEsc) return PickAnswer::Close;
    return PickAnswer::GoOn;
  };
  // Three lines in five rows: rows 8 and 9 hold none.
  std::vector<InputEvent> events = {press_at(9, 12), wheel(true)};
  for (const InputEvent& e : double_click(7, 12)) events.push_back(e);
  script(events);
  EXPECT_EQ(console.pick_list(5, 10, 9, 30, numbered(3), 1, callback).value(), 3);
  // The wheel on the first line is Up there: the callback hears of it; the double click is
  // Enter as far as the callback can tell.
  const std::vector<std::pair<PickEvent, int>> expected = {{PickEvent::PastTop, 1},
                                                           {PickEvent::Key, 3}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(console.last_key(), kEnter);
  ASSERT_EQ(fe.events.size(), 1U);  // the double click's last release
}

struct BoxCase {
  const char* name;
  std::vector<InputEvent> events;  // an Esc follows
  int expected;
};

// "File exists ! Overwrite ?" with NO, YES, CANCEL: a box of 29 columns from column 25,
// rows 10-14; the options row 13 shows " NO " at 30-33, " YES " at 35-39, " CANCEL " at 41-48.
TEST_F(MouseDialogTest, MessageBoxClickOnAnOptionChoosesIt) {
  const std::vector<BoxCase> cases = {
      {"first option, its first column", {press_at(13, 30)}, 1},
      {"second option, its last column", {press_at(13, 39)}, 2},
      {"third option", {press_at(13, 45), release_at(13, 45)}, 3},
      {"the blank between options", {press_at(13, 34)}, 0},
      {"the blank after the last option", {press_at(13, 49)}, 0},
      {"the message row", {press_at(11, 35)}, 0},
      {"the right button", {press_at(13, 35, 1, MouseButton::kRight)}, 0},
      {"the wheel", {wheel(false, 13, 35)}, 0},
      {"keys still work after a miss", {press_at(12, 35), kRight, kEnter}, 2},
  };
  adapter.set_cell(13, 35, Cell{'#', 0x07});
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    script(tc.events);
    fe.events.push_back(kEsc);
    EXPECT_EQ(console.message_box("File exists ! Overwrite ?", {"NO", "YES", "CANCEL"}).value(),
              tc.expected);
    EXPECT_EQ(adapter.cell(13, 35).ch, '#') << "the box puts back what it covered";
  }
  // The options are where the table says.
  std::string row;
  struct Peek : MouseFrontEnd {
    std::string* row = nullptr;
    std::optional<InputEvent> wait_input() override { return std::nullopt; }
    void present(const Adapter& a) override {
      row->clear();
      for (int c = 30; c <= 48; ++c) row->push_back(static_cast<char>(a.cell(13, c).ch));
    }
  } peek;
  peek.row = &row;
  Console seen(adapter, &peek);
  EXPECT_FALSE(seen.message_box("File exists ! Overwrite ?", {"NO", "YES", "CANCEL"}).has_value());
  EXPECT_EQ(row, " NO   YES   CANCEL ");
}

struct FieldCase {
  const char* name;
  std::vector<InputEvent> events;  // three Enters follow
  std::string text;                // the values after the entry
  int first, last;
  std::size_t left = 0;  // events left unread at the end
};

// The export's fields: a name of 10 at row 17 (label "Destination Font File" from column 9,
// text from column 31), codes 0-255 at rows 19 and 20 (labels from column 24, text at
// columns 50-52), the last code at least the first. The first code takes a value from a
// click on row 5: its column.
TEST_F(MouseDialogTest, FieldEntryClicksInTheFieldsAndOnWhatGivesAValue) {
  auto field = [](int row, int col, std::string label, std::variant<std::string, int> value) {
    Field f;
    f.row = row;
    f.col = col;
    f.label = std::move(label);
    f.value = std::move(value);
    f.picture = std::holds_alternative<int>(f.value) ? "999" : "@!";
    return f;
  };
  const std::vector<FieldCase> cases = {
      {"a click on the text puts the cursor there", {press_at(17, 33), 'x'}, "MYXONT    ", 17, 99},
      {"a click past the text puts it after the text",
       {press_at(17, 39), 's'},
       "MYFONTS   ",
       17,
       99},
      {"a click on the field's last column", {press_at(17, 40), 'Z'}, "MYFONTZ   ", 17, 99},
      {"a click on another number field: typed afresh",
       {press_at(20, 51), '2', '5'},
       "MYFONT    ",
       17,
       25},
      {"a click in the number being edited places the cursor",
       {kTab, press_at(19, 51), '2'},
       "MYFONT    ",
       27,
       99},
      {"a click on a label goes to its field", {press_at(20, 30), '4', '0'}, "MYFONT    ", 17, 40},
      {"a click on the name from a number field puts the cursor where clicked",
       {kTab, press_at(17, 32), 'B'},
       "MBFONT    ",
       17,
       99},
      {"a value the field refuses keeps it",
       {press_at(20, 51), '3', press_at(17, 33), '0'},
       "MYFONT    ",
       17,
       30},
      {"the column between label and text is neither",
       {press_at(17, 30), 'Q'},
       "QYFONT    ",
       17,
       99},
      {"the right button, a drag, a release, the wheel do nothing",
       {press_at(17, 35, 1, MouseButton::kRight), MouseEvent{MouseAction::kDrag, 17, 36},
        release_at(17, 37), wheel(false, 17, 34), 'Q'},
       "QYFONT    ",
       17,
       99},
      {"a click right of the field does nothing", {press_at(17, 41), 'Q'}, "QYFONT    ", 17, 99},
      {"a click elsewhere does nothing", {press_at(10, 10), 'Q'}, "QYFONT    ", 17, 99},
      {"a click that gives a value", {kTab, press_at(5, 40)}, "MYFONT    ", 40, 99},
      {"typing after it replaces it", {kTab, press_at(5, 40), '6'}, "MYFONT    ", 6, 99},
      {"a click where nothing gives a value", {kTab, press_at(6, 40)}, "MYFONT    ", 17, 99},
      {"a field without a value source ignores it", {press_at(5, 40), 'Q'}, "QYFONT    ", 17, 99},
      {"a double click gives a value and goes on",
       {kTab, press_at(5, 40), release_at(5, 40), press_at(5, 40, 2), '5', '0'},
       "MYFONT    ",
       40,
       50},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<Field> fields = {field(17, 9, "Destination Font File", std::string("MyFont    ")),
                                 field(19, 24, "First Character to Export", 17),
                                 field(20, 24, "Last  Character to Export", 99)};
    fields[1].range = std::pair{0, 255};
    fields[2].range = std::pair{0, 255};
    fields[2].valid = [](const std::vector<Field>& f, std::size_t) {
      return f[2].number() >= f[1].number();
    };
    fields[1].value_at = [](const MouseEvent& m) -> std::optional<std::variant<std::string, int>> {
      if (m.row != 5) return std::nullopt;
      return m.col;
    };
    script(tc.events);
    for (int i = 0; i < 3; ++i) fe.events.push_back(kEnter);
    const UntilEnd<int> ended = console.field_entry(fields);
    ASSERT_TRUE(ended.has_value()) << "the events ran out";
    EXPECT_EQ(*ended, kEnter);
    EXPECT_EQ(fields[0].text(), tc.text);
    EXPECT_EQ(fields[1].number(), tc.first);
    EXPECT_EQ(fields[2].number(), tc.last);
  }
}

TEST_F(MouseDialogTest, FieldEntryADoubleClickOnTheLastFieldEndsTheEntry) {
  Field code;
  code.row = 19;
  code.col = 24;
  code.label = "First Character to Export";
  code.value = 7;
  code.picture = "999";
  code.value_at = [](const MouseEvent& m) -> std::optional<std::variant<std::string, int>> {
    return m.row * 32 + m.col;
  };
  std::vector<Field> fields = {code};
  script({press_at(7, 2), release_at(7, 2), press_at(7, 2, 2), release_at(7, 2), 'x', kEsc});
  EXPECT_EQ(console.field_entry(fields).value(), kEnter);
  EXPECT_EQ(console.last_key(), kEnter);
  EXPECT_EQ(fields[0].number(), 7 * 32 + 2);
  EXPECT_EQ(fe.events.size(), 3U) << "the entry read on after its end";
  // The chosen value is on the screen, highlighted.
  EXPECT_EQ(static_cast<char>(adapter.cell(19, 50).ch), '2');
  EXPECT_EQ(static_cast<char>(adapter.cell(19, 52).ch), '6');
  EXPECT_EQ(adapter.cell(19, 52).attr, kHighlightAttr);
}

}  // namespace
}  // namespace kalvoset
