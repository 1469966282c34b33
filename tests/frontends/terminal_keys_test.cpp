// The terminal's key translation: byte sequences in, the program's key codes out.
#include "kalvoset/frontends/terminal_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kalvoset/console/keys.h"

namespace kalvoset {

// Runs byte strings through decode_terminal_keys and compares the events and the count of bytes
// used with expected ones. The bindings come from terminal_key_bindings, fed with small tables of
// terminal capabilities, so each expectation depends on both the description and the common
// sequences added to it. Most cases are rows that check decodes one by one, each from its first
// byte, with nothing carried over between rows. The last test examines the bindings themselves,
// since decoding relies on none being the start of another. PrintTo stands outside the unnamed
// namespace because GoogleTest finds it by argument-dependent lookup on MouseEvent.
void PrintTo(const MouseEvent& e, std::ostream* os) {
  *os << "mouse(" << static_cast<int>(e.action) << " at " << e.row << "," << e.col << " button "
      << static_cast<int>(e.button) << " clicks " << e.clicks << ")";
}

namespace {

// Key capabilities as xterm-256color's description has them (infocmp -1 -x).
const std::vector<TerminalCapability> kXterm = {
    {"kbs", "\177"},        {"kcbt", "\033[Z"},   {"kcub1", "\033OD"},   {"kcud1", "\033OB"},
    {"kcuf1", "\033OC"},    {"kcuu1", "\033OA"},  {"kdch1", "\033[3~"},  {"kend", "\033OF"},
    {"kent", "\033OM"},     {"kf1", "\033OP"},    {"kf2", "\033OQ"},     {"kf5", "\033[15~"},
    {"kf10", "\033[21~"},   {"kf11", "\033[23~"}, {"khome", "\033OH"},   {"kich1", "\033[2~"},
    {"kmous", "\033[<"},    {"knp", "\033[6~"},   {"kpp", "\033[5~"},    {"kri", "\033[1;2A"},
    {"kHOM5", "\033[1;5H"}, {"kUP", "\033[1;2A"}, {"kUP5", "\033[1;5A"},
};

// And as the Linux console's has them (infocmp -1 linux).
const std::vector<TerminalCapability> kLinux = {
    {"kbs", "\177"},    {"kcuu1", "\033[A"},  {"kend", "\033[4~"},
    {"kf1", "\033[[A"}, {"khome", "\033[1~"}, {"kspd", "\032"},
};

struct Case {
  const char* name;
  std::string bytes;
  // True once the wait for more bytes is over. A lone ESC with false gives no key and 0 bytes
  // used, as a sequence may follow; with true it is the Esc key and 1 byte is used.
  bool final;
  std::vector<InputEvent> keys;
  // Bytes consumed, counting those that are dropped or swallowed without giving a key. Bytes held
  // back for more input are not counted: "x", ESC, "O" uses 1 of its 3 bytes.
  std::size_t used;
};

// The bindings are built once and shared by all the rows of a description. EXPECT rather than
// ASSERT lets the remaining rows run after a failure, and the row's name tells which one failed.
void check(const std::vector<TerminalCapability>& caps, const std::vector<Case>& cases) {
  const std::vector<TerminalKeyBinding> bindings = terminal_key_bindings(caps);
  for (const Case& c : cases) {
    const DecodedKeys got = decode_terminal_keys(c.bytes, bindings, c.final);
    EXPECT_EQ(got.keys, c.keys) << c.name;
    EXPECT_EQ(got.used, c.used) << c.name;
  }
}

// Expected characters are code page 437 codes, not Unicode ones: the two bytes C3 A9 give the
// single key 130. The three outcomes without a key differ in the bytes used: a swallowed key such
// as F11 uses its whole sequence (5), a dropped byte uses 1, and an unfinished sequence uses 0
// until the rest comes or final is set.
TEST(TerminalKeys, XtermSequencesAndCharacters) {
  using namespace key;
  // The Ctrl-Space row builds its string by length, because a literal holding just a zero byte
  // would convert to an empty string and test nothing.
  check(
      kXterm,
      {
          // Characters.
          {"letter", "a", false, {'a'}, 1},
          {"Enter (CR)", "\r", false, {kEnter}, 1},
          {"Enter (LF)", "\n", false, {kEnter}, 1},
          {"Backspace (DEL, the description's kbs)", "\177", false, {kBackspace}, 1},
          {"Backspace (Ctrl-H)", "\b", false, {kBackspace}, 1},
          {"Ctrl-A", "\001", false, {1}, 1},
          {"Ctrl-S (no flow control)", "\023", false, {19}, 1},
          {"Ctrl-Space is no key", std::string(1, '\0'), false, {}, 1},
          {"UTF-8 e acute as code page 437", "\xC3\xA9", false, {130}, 2},
          {"UTF-8 light shade", "\xE2\x96\x91", false, {176}, 3},
          {"a control code's picture is no key", "\xE2\x98\xBA", false, {}, 3},
          {"a character outside code page 437 is no key", "\xE2\x82\xAC", false, {}, 3},
          {"a broken byte is dropped", "\xFFz", false, {'z'}, 2},
          // The description's sequences.
          {"Up (application mode)", "\033OA", false, {kUp}, 3},
          {"F1", "\033OP", false, {kF1}, 3},
          {"F5", "\033[15~", false, {kF5}, 5},
          {"F10", "\033[21~", false, {kF10}, 5},
          {"Page Up", "\033[5~", false, {kPgUp}, 4},
          {"Shift-Tab", "\033[Z", false, {kShiftTab}, 3},
          {"keypad Enter", "\033OM", false, {kEnter}, 3},
          {"Ctrl-Home (extended capability)", "\033[1;5H", false, {kCtrlHome}, 6},
          // Keys without a code are swallowed whole, never Esc and characters.
          {"F11", "\033[23~", false, {}, 5},
          {"Shift-Up", "\033[1;2A", false, {}, 6},
          {"Ctrl-Up", "\033[1;5A", false, {}, 6},
          // Sequences the description lacks.
          {"Up (normal mode)", "\033[A", false, {kUp}, 3},
          {"Ctrl-End", "\033[1;5F", false, {kCtrlEnd}, 6},
          {"Ctrl-Page Down", "\033[6;5~", false, {kCtrlPgDn}, 6},
          {"F1 (rxvt)", "\033[11~", false, {kF1}, 5},
          {"Ctrl-Page Up (rxvt)", "\033[5^", false, {kCtrlPgUp}, 4},
          // Esc and unfinished sequences.
          {"Esc waits for more", "\033", false, {}, 0},
          {"Esc alone after the wait", "\033", true, {kEsc}, 1},
          {"a sequence's start waits", "\033[1;5", false, {}, 0},
          {"a sequence's start after the wait is characters", "\033[1", true, {kEsc, '[', '1'}, 3},
          {"keys before an unfinished sequence go", "x\033O", false, {'x'}, 1},
          {"Alt-x is Esc and x", "\033x", false, {kEsc, 'x'}, 2},
          {"Esc then Up", "\033\033OA", false, {kEsc, kUp}, 4},
          {"an unknown sequence is Esc and its characters",
           "\033[99~",
           false,
           {kEsc, '[', '9', '9', '~'},
           5},
          {"a UTF-8 character's start waits", "\xC3", false, {}, 0},
          {"a UTF-8 character's start after the wait is dropped", "\xC3", true, {}, 1},
          {"several keys at once", "ab\033OAc\033[3~", false, {'a', 'b', kUp, 'c', kDel}, 10},
      });
}

TEST(TerminalKeys, LinuxConsoleSequences) {
  using namespace key;
  // ESC [ [ A is one byte longer than the usual cursor sequences, so ESC [ [ must be held back and
  // not given up as characters. The kspd capability is the single byte 26 and has no key code, so
  // it must not be bound, or Ctrl-Z would be swallowed.
  check(kLinux, {
                    {"F1", "\033[[A", false, {kF1}, 4},
                    {"F5 (not in the description)", "\033[[E", false, {kF5}, 4},
                    {"Home", "\033[1~", false, {kHome}, 4},
                    {"End", "\033[4~", false, {kEnd}, 4},
                    {"Ctrl-Z named suspend", "\032", false, {26}, 1},
                    {"F1's start waits", "\033[[", false, {}, 0},
                });
}

TEST(TerminalKeys, BindingsKeepTheDescriptionsKeys) {
  using namespace key;
  struct BindingCase {
    const char* name;
    std::vector<TerminalCapability> caps;
    std::string bytes;
    std::vector<InputEvent> keys;
  };
  // In the overlap row the description binds the five bytes ESC [ 1 ; 5 to a key without a code.
  // The common Ctrl-Home sequence begins with those bytes and gives way, so the decoder swallows
  // five bytes and the sixth, H, comes out as a character.
  const BindingCase cases[] = {
      // The description says what a sequence means, before the common table.
      {"the description's End over the common Home", {{"kend", "\033[1~"}}, "\033[1~", {kEnd}},
      // A sequence the description binds to a key without a code takes the common code.
      {"a key without a code takes the common one",
       {{"kf40", "\033[1;5H"}},
       "\033[1;5H",
       {kCtrlHome}},
      // A common sequence that overlaps one of the description is left out.
      {"an overlapping common sequence is left out", {{"kf20", "\033[1;5"}}, "\033[1;5H", {'H'}},
      // A one-byte key without a code would swallow a character: it is not bound.
      {"a one-byte key without a code", {{"kf30", "x"}}, "x", {'x'}},
      // Capabilities that are not keys are no bindings.
      {"not a key capability", {{"smkx", "\033[?1h\033="}}, "\033[?1h", {kEsc, '[', '?', '1', 'h'}},
  };
  for (const BindingCase& c : cases) {
    const DecodedKeys got = decode_terminal_keys(c.bytes, terminal_key_bindings(c.caps), true);
    EXPECT_EQ(got.keys, c.keys) << c.name;
    // The decoding is final, so nothing may be held back and every byte must be used, whether it
    // gave a key or not.
    EXPECT_EQ(got.used, c.bytes.size()) << c.name;
  }
}

// Takes the row before the column, both counted from 0, while the reports carry the column first
// and count from 1. The click count is 1 in every expected event, releases and wheel turns
// included.
MouseEvent mouse(MouseAction action, int row, int col, MouseButton button = MouseButton::kLeft) {
  return MouseEvent{action, row, col, button, 1};
}

TEST(TerminalKeys, MouseReports) {
  using A = MouseAction;
  using B = MouseButton;
  // On the 80 by 25 screen, column 80 and row 25 of a report become column 79 and row 24. A press
  // outside is dropped, but a release is moved to the nearest cell, so that a drag that left the
  // screen still ends. In the older form "#%$" is 35, 37, 36; less 32 that is 3, 5, 4: a release
  // with no button named, column 4, row 3.
  check(kXterm,
        {
            // SGR form: ESC [ < button ; column ; row, M pressed or moved, m released (1-based).
            {"left press", "\033[<0;1;1M", false, {mouse(A::kPress, 0, 0)}, 9},
            {"left release", "\033[<0;80;25m", false, {mouse(A::kRelease, 24, 79)}, 11},
            {"middle press", "\033[<1;5;3M", false, {mouse(A::kPress, 2, 4, B::kMiddle)}, 9},
            {"right press", "\033[<2;12;7M", false, {mouse(A::kPress, 6, 11, B::kRight)}, 10},
            {"drag with the left button", "\033[<32;10;4M", false, {mouse(A::kDrag, 3, 9)}, 11},
            {"wheel up", "\033[<64;3;2M", false, {mouse(A::kWheelUp, 1, 2, B::kNone)}, 10},
            {"wheel down", "\033[<65;3;2M", false, {mouse(A::kWheelDown, 1, 2, B::kNone)}, 10},
            {"with Ctrl held", "\033[<16;2;2M", false, {mouse(A::kPress, 1, 1)}, 10},
            {"a sideways wheel is nothing", "\033[<66;3;2M", false, {}, 10},
            {"motion without a button is nothing", "\033[<35;3;2M", false, {}, 10},
            {"a press beside the screen is nothing", "\033[<0;81;1M", false, {}, 10},
            {"a press below the screen is nothing", "\033[<0;1;26M", false, {}, 10},
            {"a release beside the screen lets go at its edge",
             "\033[<0;120;30m",
             false,
             {mouse(A::kRelease, 24, 79)},
             12},
            {"an unfinished report waits", "\033[<0;12", false, {}, 0},
            {"keys and reports in order",
             "a\033[<0;2;3Mb\033[<0;2;3m",
             false,
             {'a', mouse(A::kPress, 2, 1), 'b', mouse(A::kRelease, 2, 1)},
             20},
            // The older form: ESC [ M and three bytes, each 32 more than its value.
            {"older form press", "\033[M !!", false, {mouse(A::kPress, 0, 0)}, 6},
            {"older form release", "\033[M#%$", false, {mouse(A::kRelease, 3, 4, B::kNone)}, 6},
            {"older form wheel", "\033[M`!!", false, {mouse(A::kWheelUp, 0, 0, B::kNone)}, 6},
            {"older form unfinished", "\033[M !", false, {}, 0},
        });
  // A description that makes ESC [ M a key keeps it so.
  check({{"kf1", "\033[M"}}, {{"ESC [ M as F1", "\033[M", false, {key::kF1}, 3}});
}

TEST(TerminalKeys, NoBindingIsTheStartOfAnother) {
  // The decoder takes the first whole sequence; an overlap would hide the longer key.
  for (const auto* caps : {&kXterm, &kLinux}) {
    // The xterm table gives ESC [ 1 ; 2 A twice, as kri and kUP, so the builder has to bind a
    // repeated sequence just once for this test to hold.
    const std::vector<TerminalKeyBinding> bindings = terminal_key_bindings(*caps);
    for (const TerminalKeyBinding& a : bindings) {
      for (const TerminalKeyBinding& b : bindings) {
        // Compares addresses, not sequences, so that two separate bindings with equal sequences
        // still count as an overlap.
        if (&a == &b) continue;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that b begins with a. The message leaves out the first byte, which is an unprintable ESC
        // in the longer sequences.
        EXPECT_NE(b.sequence.rfind(a.sequence, 0), 0u)
            << "\"" << a.sequence.substr(1) << "\" starts \"" << b.sequence.substr(1) << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace kalvoset
