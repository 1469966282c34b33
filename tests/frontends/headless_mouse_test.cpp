// Mouse items of the key script and their delivery by the headless front-end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../shared/temp_dir.h"
#include "kalvoset/console/keys.h"
#include "kalvoset/frontends/headless.h"

namespace kalvoset {
namespace {

using A = MouseAction;
using B = MouseButton;

// The defaults are the left button and one click, so a table row names only what differs. In a
// double click only the second press carries a count of 2; its releases keep 1.
MouseEvent at(A action, int row, int col, B button = B::kLeft, int clicks = 1) {
  return MouseEvent{action, row, col, button, clicks};
}

// Each script is parsed whole and compared with the complete event list, so an extra, missing or
// reordered event fails as well as a wrong one.
TEST(KeyScriptMouse, ItemsGiveTheirEvents) {
  struct Case {
    const char* script;
    std::vector<InputEvent> events;
  };
  // A click expands to press and release, and a double click to four events. Wheel events carry no
  // button. Item and button names are read in any case, and a blank between two items adds no
  // event.
  const Case cases[] = {
      {"<Click:3,5>", {at(A::kPress, 3, 5), at(A::kRelease, 3, 5)}},
      {"<DClick:0,79>",
       {at(A::kPress, 0, 79), at(A::kRelease, 0, 79), at(A::kPress, 0, 79, B::kLeft, 2),
        at(A::kRelease, 0, 79)}},
      {"<Press:24,0><Drag:23,1> <Release:23,1>",
       {at(A::kPress, 24, 0), at(A::kDrag, 23, 1), at(A::kRelease, 23, 1)}},
      {"<WheelUp:10,11><wheeldown:1,2>",
       {at(A::kWheelUp, 10, 11, B::kNone), at(A::kWheelDown, 1, 2, B::kNone)}},
      {"<Click:2,3,right>", {at(A::kPress, 2, 3, B::kRight), at(A::kRelease, 2, 3, B::kRight)}},
      {"<PRESS:7,8,Middle>", {at(A::kPress, 7, 8, B::kMiddle)}},
      {"a<Click:1,1>b<Enter>",
       {InputEvent{'a'}, at(A::kPress, 1, 1), at(A::kRelease, 1, 1), InputEvent{'b'},
        InputEvent{key::kEnter}}},
  };
  for (const Case& c : cases) {
    const auto events = parse_input_script(c.script);
    ASSERT_TRUE(events.has_value()) << c.script << ": " << events.error().message;
    EXPECT_EQ(*events, c.events) << c.script;
  }
}

// Each bad item must fail the whole script, with a message that names the cause. A negative row is
// refused as not being a number, before any range check, and a fourth argument gets the same
// message as a missing one.
TEST(KeyScriptMouse, BadItemsAreErrorsThatSayWhy) {
  struct Case {
    const char* script;
    const char* said;  // a part of the message
  };
  const Case cases[] = {
      {"<Click:25,0>", "row 25 is off the screen (0-24)"},
      {"<Click:0,80>", "column 80 is off the screen (0-79)"},
      {"<Click:1>", "needs a row and a column"},
      {"<Click:1,2,left,3>", "needs a row and a column"},
      {"<Drag:a,2>", "\"a\" is not a number"},
      {"<Drag:-1,2>", "\"-1\" is not a number"},
      {"<Release:,2>", "\"\" is not a number"},
      {"<Click:1,2,thumb>", "unknown button \"thumb\""},
      {"<Tap:1,2>", "unknown key name <Tap:1,2>"},
  };
  for (const Case& c : cases) {
    const auto events = parse_input_script(c.script);
    ASSERT_FALSE(events.has_value()) << c.script;
    const std::string& error = events.error().message;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.script << ": " << error;
  }
  // A script of keys only takes no mouse items.
  const auto keys = parse_key_script("x<Click:1,2>");
  // The text is valid as an input script, so the refusal comes from the keys-only parser, and its
  // message has to mention the mouse.
  ASSERT_FALSE(keys.has_value());
  EXPECT_NE(keys.error().message.find("mouse"), std::string::npos) << keys.error().message;
}

// Two front-ends take the same four events, so the only difference between the halves is which
// family of calls reads them.
TEST(HeadlessMouse, KeyWaitsPassOverMouseEventsWhichInputWaitsDeliver) {
  const std::vector<InputEvent> script = {at(A::kPress, 1, 1), InputEvent{'a'},
                                          at(A::kRelease, 1, 1), at(A::kWheelUp, 2, 2, B::kNone)};
  HeadlessFrontEnd keys = HeadlessFrontEnd::with_events(script);
  EXPECT_EQ(keys.wait_key(), 'a');
  // The release and the wheel event are consumed on the way and the script is then empty. A poll
  // answers that with 0 and leaves ran_out false; only the next wait sets it.
  EXPECT_EQ(keys.poll_key(), 0);  // the mouse events after it are passed over
  EXPECT_FALSE(keys.ran_out());
  EXPECT_EQ(keys.wait_key(), std::nullopt);
  EXPECT_TRUE(keys.ran_out());

  HeadlessFrontEnd input = HeadlessFrontEnd::with_events(script);
  EXPECT_EQ(input.wait_input(), script[0]);
  EXPECT_EQ(input.poll_input(), script[1]);
  EXPECT_EQ(input.wait_input(), script[2]);
  EXPECT_EQ(input.poll_input(), script[3]);
  EXPECT_EQ(input.poll_input(), std::nullopt);
  EXPECT_FALSE(input.ran_out());
  EXPECT_EQ(input.wait_input(), std::nullopt);
  EXPECT_TRUE(input.ran_out());
}

// A file that can't be opened gives an empty string, so a missing dump shows up in the caller's
// comparison and not here.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program's screen and colours after a headless run of SCRIPT in DIR.
std::string run_dumps(const testing::TempDir& dir, const std::string& script) {
  // The single quotes keep the shell from taking the < and > of the items as redirections, so a
  // script must not hold a single quote itself. The cd makes the dump names land in DIR, where
  // each run overwrites the last one's.
  const std::string cmd = "cd '" + dir.path() + "' && '" KALVOSET_BINARY_DIR "/app/kalvoset' " +
                          "--ui=headless --keys='" + script +
                          "' --dump-screen=screen.txt --dump-attrs=attrs.txt > out.txt 2>&1";
  // On POSIX, system() returns a wait status, which has to be taken apart with WIFEXITED and
  // WEXITSTATUS before the exit code can be compared.
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status)) << script;
  // The script runs out while the program waits for a key.
  EXPECT_EQ(WEXITSTATUS(status), 3) << script << ": " << read_all(dir.file("out.txt"));
  return read_all(dir.file("screen.txt")) + read_all(dir.file("attrs.txt"));
}

TEST(HeadlessMouse, MouseEventsThatHitNothingChangeNothing) {
  testing::TempDir dir;
  std::ofstream(dir.file("A.F16"), std::ios::binary) << std::string(4096, '\x18');
  std::ofstream(dir.file("B.F16"), std::ios::binary) << std::string(4096, '\x3C');
  // The same keys, with and without mouse items among them that hit nothing (the title bar,
  // the keys row, the right button, a drag with no press before it), give the same screen:
  // the font list, the character map and the editing grid.
  const char* keys[] = {"<Down>", "<Down><Enter><Enter><Right>", "<Enter><Enter><Right><Enter>"};
  const char* mouse =
      "<Click:0,5><DClick:24,40><Drag:6,58><Press:0,0><Drag:1,1><Release:1,1>"
      "<Click:6,58,right><Click:6,5,right><DClick:7,3,right>";
  std::vector<std::string> screens;
  for (const char* k : keys) {
    const std::string plain = run_dumps(dir, k);
    // Every key script must reach a screen of its own. If two gave the same dumps, the comparison
    // with the mouse items could pass without the keys having done anything.
    for (const std::string& other : screens) EXPECT_NE(plain, other) << k << " changed nothing";
    screens.push_back(plain);
    ASSERT_NE(plain.find("\ncursor "), std::string::npos) << k;
    std::string mixed;
    // The mouse items go in after every '>', that is after each key, and once more in front of the
    // script. "<Down>" becomes mouse, <Down>, mouse. This works because the key scripts consist of
    // bracketed names only.
    for (const char* p = k; *p != '\0'; ++p) {
      mixed += *p;
      if (*p == '>') mixed += mouse;
    }
    EXPECT_EQ(run_dumps(dir, std::string(mouse) + mixed), plain) << mixed;
  }
}

}  // namespace
}  // namespace kalvoset
