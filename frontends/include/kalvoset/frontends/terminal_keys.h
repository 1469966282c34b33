// The terminal's keys and mouse: the bytes a terminal sends, turned into the program's key
// codes and mouse events.
//
// A key is either a character (UTF-8) or a sequence its terminal description names (the
// key capabilities: "kcuu1" for Up, "kf1" for F1, ...), completed with the sequences of
// xterm, rxvt and the Linux console that a description may lack. Mouse reports come in the
// xterm SGR form (ESC [ < b ; x ; y M or m, any column) or the older one (ESC [ M and three
// bytes, columns up to 223). Nothing here reads the terminal: the front-end hands over the
// bytes it read and the capabilities it found.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kalvoset/console/mouse.h"

namespace kalvoset {

// One sequence a terminal sends for a key. A key the program has no use for (F11, Shift-Up)
// has no code: its whole sequence is swallowed, so it never arrives as Esc and characters.
struct TerminalKeyBinding {
  std::string sequence;
  std::optional<int> code;
};

// A key capability of a terminal description: its terminfo name and its sequence.
using TerminalCapability = std::pair<std::string, std::string>;

// The bindings for a terminal whose description has these key capabilities (in any order;
// capabilities that are not keys are left out). Where two sequences would overlap (one the
// start of the other), the description's one is kept.
std::vector<TerminalKeyBinding> terminal_key_bindings(
    const std::vector<TerminalCapability>& capabilities);

// The key capabilities the program gives a code, by terminfo name; the bindings include these
// and every other key capability of the description, without a code.
const std::vector<std::pair<std::string, int>>& terminal_key_capabilities();

// The program's code of one character typed at the terminal, or nullopt when it has none
// (Ctrl-Space, or a picture of a control code such as U+263A, which must not act as a key).
std::optional<int> terminal_character_code(char32_t ch);

struct DecodedKeys {
  // Key codes and mouse events (every press with one click: the front-end counts them).
  // Mouse reports for cells outside the 80 x 25 screen are left out, except a release, which
  // comes at the nearest cell so that a held button is always let go.
  std::vector<InputEvent> keys;
  std::size_t used = 0;  // bytes taken from the front of the input
};

// Decodes the bytes at the front of `input`. Unless `final`, a tail that may still grow into
// a longer sequence (Esc and the start of a key's sequence, a part of a UTF-8 character) is
// left unused: the caller waits briefly for more bytes and, if none come, decodes it again
// with `final`, which gives its bytes as characters (a lone Esc is the Esc key). Bytes that
// are no character (broken UTF-8) are dropped.
DecodedKeys decode_terminal_keys(std::string_view input,
                                 const std::vector<TerminalKeyBinding>& bindings, bool final);

}  // namespace kalvoset
