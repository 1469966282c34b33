// The terminal's title (see terminal_title.h).
#include "kalvoset/frontends/terminal_title.h"

#include "kalvoset/base/escape.h"

namespace kalvoset {

TerminalTitle TerminalTitle::of_description(std::string_view tsl, std::string_view fsl,
                                            std::string_view dsl, bool xterm_title) {
  TerminalTitle t;
  // A status line that is an OSC sequence is the emulator's title (tmux, rxvt); a real one
  // (a line of the terminal's own) is left alone.
  if (tsl.substr(0, 2) == "\033]" && !fsl.empty()) {
    t.begin = tsl;
    t.end = fsl;
    if (dsl.substr(0, 2) == "\033]") t.clear = dsl;
  } else if (xterm_title) {
    t.begin = "\033]2;";
    t.end = "\a";
  }
  return t;
}

std::string TerminalTitle::set(std::string_view title, bool utf8) const {
  if (!settable()) return {};
  return begin + title_for_display(title, utf8) + end;
}

std::string TerminalTitle::start(std::string_view title, bool utf8) const {
  if (!settable()) return {};
  return kTitlePush + set(title, utf8);
}

std::string TerminalTitle::restore() const {
  if (!settable()) return {};
  return clear + kTitlePop;
}

}  // namespace kalvoset
