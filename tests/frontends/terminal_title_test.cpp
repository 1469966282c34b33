// The terminal's title: which descriptions have one and the bytes that set and restore it.
#include "kalvoset/frontends/terminal_title.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvoset {
namespace {

// Checks which terminal descriptions give a title, and the exact bytes that set, save and restore
// it. of_description chooses the begin, end and clear strings from the status line capabilities or
// the XT flag, and set, start and restore build their output from that choice. An empty begin
// stands for no title, and then all three give an empty string.
TEST(TerminalTitle, TheDescriptionSaysHowTheTitleIsSet) {
  const struct {
    const char* name;
    std::string tsl, fsl, dsl;
    bool xt;
    std::string begin, end, clear;
  } cases[] = {
      {"tmux: a status line that is the title", "\033]0;", "\a", "\033]0;\a", false, "\033]0;",
       "\a", "\033]0;\a"},
      {"rxvt: OSC 2 for the status line", "\033]2;", "\a", "\033]2;\a", false, "\033]2;", "\a",
       "\033]2;\a"},
      {"xterm: no status line, the XT flag", "", "", "", true, "\033]2;", "\a", ""},
      {"the status line first where both are", "\033]0;", "\a", "", true, "\033]0;", "\a", ""},
      {"a real status line is no title", "\0337\033[25;1H", "\0338", "\033[?5l", false, "", "", ""},
      {"a status line without its end is none", "\033]0;", "", "", false, "", "", ""},
      {"neither: the Linux console, screen", "", "", "", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalTitle t = TerminalTitle::of_description(c.tsl, c.fsl, c.dsl, c.xt);
    EXPECT_EQ(t.begin, c.begin);
    EXPECT_EQ(t.end, c.end);
    EXPECT_EQ(t.clear, c.clear);
    // Being settable must follow from begin alone; a missing clear string, as with xterm, does not
    // prevent it.
    EXPECT_EQ(t.settable(), !c.begin.empty());
  }
}

TEST(TerminalTitle, SetStartAndRestoreBytes) {
  const TerminalTitle tmux = TerminalTitle::of_description("\033]0;", "\a", "\033]0;\a", false);
  EXPECT_EQ(tmux.set("Kalvoset - A.F16 *", true), "\033]0;Kalvoset - A.F16 *\a");
  // A name's controls never end the sequence early or start another.
  EXPECT_EQ(tmux.set("Kalvoset - A\a\033]2;x\x9b.F16", false), "\033]0;Kalvoset - A??]2;x?.F16\a");
  EXPECT_EQ(tmux.set("Kalvoset - \xc3\xa9.F16", true), "\033]0;Kalvoset - \xc3\xa9.F16\a");
  // The flag says whether UTF-8 may go out as it is. Without it the two bytes of the accented
  // letter become one question mark, not two.
  EXPECT_EQ(tmux.set("Kalvoset - \xc3\xa9.F16", false), "\033]0;Kalvoset - ?.F16\a");
  EXPECT_EQ(tmux.start("Kalvoset", true), std::string("\033[22;0t\033]0;Kalvoset\a"));
  // The title is cleared before the pop, so a terminal that ignores the title stack is still left
  // without the program's name.
  EXPECT_EQ(tmux.restore(), std::string("\033]0;\a\033[23;0t"));

  const TerminalTitle xterm = TerminalTitle::of_description("", "", "", true);
  EXPECT_EQ(xterm.start("Kalvoset", true), std::string("\033[22;0t\033]2;Kalvoset\a"));
  // There is no clear string here, so the pop is all that is sent.
  EXPECT_EQ(xterm.restore(), std::string("\033[23;0t"));

  // Without a title nothing at all is sent: not even the title stack's push and pop.
  const TerminalTitle none = TerminalTitle::of_description("", "", "", false);
  EXPECT_EQ(none.set("Kalvoset", true), "");
  EXPECT_EQ(none.start("Kalvoset", true), "");
  EXPECT_EQ(none.restore(), "");
}

}  // namespace
}  // namespace kalvoset
