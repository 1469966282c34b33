// The terminal's title: the window title of a terminal emulator (xterm, tmux's pane title),
// set with the sequences its description names. While the program runs the title names the
// open font as the window front-end's does; the terminal's own title is kept on its title
// stack and comes back on every way out. Nothing here writes to the terminal: the front-end
// sends the bytes.
#pragma once

#include <string>
#include <string_view>

namespace kalvoset {

// How the title of a terminal is set, from its description: `tsl` and `fsl` (to and from
// the status line, which an emulator that has them shows as its title) where tsl is an OSC
// sequence, else xterm's OSC 2 where the description has the XT flag. Empty: the terminal
// has no title the program knows how to set (the Linux console, screen, a dumb terminal).
struct TerminalTitle {
  std::string begin;  // before the title's text
  std::string end;    // after it
  std::string clear;  // the description's `dsl`: empties the title ("" when it has none)

  bool settable() const { return !begin.empty(); }
  static TerminalTitle of_description(std::string_view tsl, std::string_view fsl,
                                      std::string_view dsl, bool xterm_title);

  // The bytes that set the title to `title` (UTF-8, from anywhere: its control characters
  // and invalid bytes are replaced, and in a terminal of ASCII only (utf8 false) every
  // character past ASCII too); "" when the title cannot be set.
  std::string set(std::string_view title, bool utf8) const;
  // At the start: the terminal's own title pushed on its title stack, then `title` set.
  std::string start(std::string_view title, bool utf8) const;
  // On every way out: the program's title emptied (for a terminal without a title stack)
  // and the terminal's own one popped back.
  std::string restore() const;
};

// xterm's title stack (also tmux's): push and pop both the window and the icon title.
inline constexpr const char* kTitlePush = "\033[22;0t";
inline constexpr const char* kTitlePop = "\033[23;0t";

}  // namespace kalvoset
