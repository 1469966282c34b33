// The program in its window on a virtual X display (Xvfb), driven from outside as a user
// would: keys and clicks by xdotool, resizing, the window's close request (as a window
// manager sends it, and through a real one, openbox), full screen. What the window shows is
// read back from the X server and compared with the program's own picture of the same screen
// (a headless run of the same keys with --screenshot).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../app/e2e_util.h"
#include "../shared/png_picture.h"
#include "kalvoset/frontends/window.h"
#include "x11_client.h"

namespace kalvoset::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a shell command (its standard output, the last newline cut).
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The sanitizers' settings of this test, handed on to the program it starts in a clean
// environment, with the leak checker off for that program: SDL's system libraries (libdbus)
// keep memory to the end, which the checker cannot tell from ours (the same editor code is
// leak-checked in the headless tests).
std::vector<std::string> sanitizer_settings() {
  std::vector<std::string> settings;
  const char* asan = std::getenv("ASAN_OPTIONS");
  settings.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                     (asan != nullptr && *asan != 0 ? ":" : "") + "detect_leaks=0");
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) {
    settings.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  }
  return settings;
}

// Starts argv with the given environment (added to a clean one); its pid.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd = "") {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> settings = sanitizer_settings();
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    for (const std::string& e : settings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of pid within the time, or nullopt (then it is killed).
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Tries check every 50 ms until it holds or the time is over.
bool eventually(const std::function<bool()>& check,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto end = Clock::now() + limit;
  for (;;) {
    if (check()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The cells of the screen that a comparison leaves out (the blinking cursor's).
struct CellMask {
  int row = -1, col = -1;
};

// Code 0 edited (a dot flipped and kept) and the font edit left: the save question.
constexpr const char* kToTheQuestion = "<Enter> <Space> <Enter> <Esc>";

// One virtual display for every test of this program, with a connection for reading it.
class X11Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have("Xvfb") || !have("xdotool")) return;
    // Displays started at the same moment by other tests may race for a number: tried again.
    for (int attempt = 0; attempt < 5 && display_ == nullptr; ++attempt) start_display();
  }
  static void start_display() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    xvfb_ = ::fork();
    if (xvfb_ == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDERR_FILENO);
      ::dup2(null, STDOUT_FILENO);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char number[16] = {};
    const ssize_t n = ::read(fds[0], number, sizeof number - 1);
    ::close(fds[0]);
    if (n > 0) {
      display_name_ = ":" + std::string(number, static_cast<std::size_t>(n));
      while (!display_name_.empty() && display_name_.back() == '\n') display_name_.pop_back();
      display_ = new X11Client(display_name_);
      if (display_->connected()) return;
      delete display_;
      display_ = nullptr;
    }
    ::kill(xvfb_, SIGTERM);
    ::waitpid(xvfb_, nullptr, 0);
    xvfb_ = -1;
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
  }
  void SetUp() override {
    if (!have("Xvfb") || !have("xdotool"))
      GTEST_SKIP() << "no Xvfb or xdotool (setup.sh installs them)";
    ASSERT_NE(display_, nullptr) << "Xvfb did not start";
    write_file(dir_ / "A.F16", fixture_font(16, 7));
    fs::create_directories(home_.file("home"));
  }
  void TearDown() override {
    if (app_ > 0) wait_exit(app_, std::chrono::milliseconds(0));
  }

  std::string x(const std::string& command) const {
    return output_of("DISPLAY=" + display_name_ + " timeout 10 " + command + " 2>/dev/null");
  }

  // Starts the program in its window on A.F16 and waits for the window; its id.
  unsigned long start(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {KALVOSET_PROGRAM, "--ui=window"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("A.F16");
    app_ = spawn(argv,
                 {"DISPLAY=" + display_name_, "HOME=" + home_.file("home"),
                  "XDG_STATE_HOME=" + home_.file("state"), "XDG_DATA_HOME=" + home_.file("data"),
                  "XDG_CONFIG_HOME=" + home_.file("config"), "TZ=UTC", "PATH=/usr/bin:/bin"},
                 dir_.path());
    const std::string id =
        x("xdotool search --sync --onlyvisible --pid " + std::to_string(app_) + " --name Kalvoset");
    window_ = std::strtoul(id.substr(0, id.find('\n')).c_str(), nullptr, 10);
    return window_;
  }

  std::string title() const { return x("xdotool getwindowname " + std::to_string(window_)); }
  void keys(const std::string& names) const {
    // A window manager gives the focus to the window it activates; without one the window
    // takes it directly.
    x(std::string("xdotool ") + (managed_ ? "windowactivate" : "windowfocus") + " --sync " +
      std::to_string(window_));
    x("xdotool key --delay 30 " + names);
  }
  // The close request a window manager sends for the window's close button.
  void ask_to_close() const { display_->request_close(window_); }
  std::pair<int, int> size() const { return display_->size(window_); }
  // What the window shows, read from the X server.
  Picture shown() const {
    Picture out;
    const auto [w, h] = size();
    out.rgb = display_->pixels(window_, w, h);
    if (out.rgb.empty()) return out;
    out.width = w;
    out.height = h;
    return out;
  }

  // The program's own picture of the screen that keys (a key script) lead to.
  Picture expected(const std::string& script, const std::vector<std::string>& options = {}) {
    TempDir copy, shot;
    write_file(copy / "A.F16", fixture_font(16, 7));
    std::vector<std::string> extra = options;
    extra.push_back("--screenshot=" + shot.file("s.png"));
    extra.push_back("A.F16");
    run_app(copy.path(), script, extra);
    return read_png(shot.file("s.png")).value_or(Picture{});
  }

  // The exit status of the program start() started, which must end within five seconds.
  std::optional<int> ended() {
    const std::optional<int> status = wait_exit(app_, std::chrono::milliseconds(5000));
    app_ = -1;
    return status;
  }

  // The screen a headless run of the script on A.F16 of the test's folder leaves.
  Screen headless_screen(const std::string& script) {
    return run_app(dir_.path(), script, {"A.F16"}).screen;
  }
  // The editing screen of code 0 with one dot flipped, as the program draws it, and the cell
  // of its blinking cursor (left out of comparisons).
  struct Editing {
    CellMask cursor;
    Picture picture;
  };
  Editing editing_screen() {
    const Screen screen = headless_screen("<Enter> <Space>");
    return {CellMask{screen.cursor_row, screen.cursor_col}, expected("<Enter> <Space>")};
  }
  // The window shows something else than the editing screen (the question over it).
  bool covers(const Editing& editing) const {
    return eventually([&] { return mismatches(shown(), editing.picture, editing.cursor) > 0; });
  }

  // How many pixels of the window differ from the picture scaled by the largest whole
  // factor that fits, centred on black (-1 when there is nothing to compare).
  static long mismatches(const Picture& window, const Picture& picture, CellMask mask = {}) {
    if (window.width == 0 || picture.width == 0) return -1;
    const int scale =
        std::max(1, std::min(window.width / picture.width, window.height / picture.height));
    const int x0 = (window.width - picture.width * scale) / 2;
    const int y0 = (window.height - picture.height * scale) / 2;
    const int cell_w = picture.width / 80, cell_h = picture.height / 25;
    long bad = 0;
    for (int yy = 0; yy < window.height; ++yy) {
      for (int xx = 0; xx < window.width; ++xx) {
        const int px = (xx - x0) / scale, py = (yy - y0) / scale;
        const bool inside = xx >= x0 && yy >= y0 && px < picture.width && py < picture.height;
        if (inside && py / cell_h == mask.row && px / cell_w == mask.col) continue;
        const std::uint32_t want = inside ? picture.at(px, py) : 0;
        if (window.at(xx, yy) != want) ++bad;
      }
    }
    return bad;
  }
  bool shows(const Picture& picture, CellMask mask = {}) const {
    return eventually([&] { return mismatches(shown(), picture, mask) == 0; });
  }

  // The window point of the middle of a screen cell.
  std::pair<int, int> point_of(int row, int col, int dots = 8) const {
    const auto [w, h] = size();
    const int pw = 80 * dots, ph = 400;
    const int scale = std::max(1, std::min(w / pw, h / ph));
    return {(w - pw * scale) / 2 + (col * dots + dots / 2) * scale,
            (h - ph * scale) / 2 + (row * 16 + 8) * scale};
  }
  void click(int row, int col) const {
    const auto [px, py] = point_of(row, col);
    x("xdotool mousemove --window " + std::to_string(window_) + " " + std::to_string(px) + " " +
      std::to_string(py) + " click 1");
  }

  // Files the run left in the home and state folders (nothing is remembered).
  std::vector<std::string> left_behind() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(home_.path())) {
      if (!e.is_directory()) out.push_back(e.path().string());
    }
    return out;
  }
  bool recovery_copy_kept() const {
    RecoveryStore store(home_.file("state") + "/kalvoset/recovery");
    const auto copy = store.read(RecoveryStore::canonical_path(dir_ / "A.F16"));
    return copy && copy->has_value();
  }

  static inline pid_t xvfb_ = -1;
  static inline X11Client* display_ = nullptr;
  static inline std::string display_name_;
  TempDir dir_, home_;
  pid_t app_ = -1;
  unsigned long window_ = 0;
  bool managed_ = false;  // a window manager runs
};

// The cells of a text on the screen a script leads to: row and first column.
std::optional<std::pair<int, int>> find_text(const Screen& s, const std::string& text) {
  for (int r = 0; r < 25; ++r) {
    const std::size_t at = s.text(r).find(text);
    if (at != std::string::npos) return std::make_pair(r, static_cast<int>(at));
  }
  return std::nullopt;
}

TEST_F(X11Window, ResizedTheWindowShowsThePictureByWholeFactorsCentredOnBlack) {
  for (const int dots : {8, 9}) {
    SCOPED_TRACE("dots " + std::to_string(dots));
    const std::vector<std::string> options = {"--dots=" + std::to_string(dots)};
    const Picture map = expected("", options);
    ASSERT_EQ(map.width, 80 * dots);
    ASSERT_NE(start(options), 0u);
    EXPECT_TRUE(eventually([&] { return title() == "Kalvoset - A.F16"; })) << title();
    x("xdotool windowmove --sync " + std::to_string(window_) + " 0 0");
    EXPECT_TRUE(shows(map));
    // Sizes with a whole scale of 2 or 1 and room left over on one side or both.
    for (const std::pair<int, int>& wanted : std::vector<std::pair<int, int>>{
             {1500, 900}, {80 * dots + 60, 420}, {1000, 1000}, {80 * dots, 400}}) {
      const int w = wanted.first, h = wanted.second;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      x("xdotool windowsize --sync " + std::to_string(window_) + " " + std::to_string(w) + " " +
        std::to_string(h));
      EXPECT_TRUE(eventually([&] { return size() == wanted; }));
      EXPECT_TRUE(shows(map)) << mismatches(shown(), map) << " pixels differ";
    }
    ask_to_close();  // nothing changed: the run ends at once
    EXPECT_EQ(ended(), std::optional<int>(0));
  }
  EXPECT_TRUE(left_behind().empty());
}

// A glyph drawn with the mouse in a window made bigger (the picture scaled by 2): a double
// click on the map opens code 65, two strokes with the left button held paint the EDITED
// grid, Ctrl-Z twice and Ctrl-U once take the second stroke back, Enter keeps the glyph, Esc
// and a click on "Yes" save it. The file holds what the same mouse items give headless.
// SDL wakes its wait by sending an event to its window over a second connection; when the
// window closes at that moment, the server's BadWindow answer is read only as SDL shuts down.
// After the window front-end has ended, such an answer must not end the program.
TEST_F(X11Window, ABadWindowAnswerToASendEventAfterTheWindowEndedDoesNotEndTheProgram) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("DISPLAY", display_name_.c_str(), 1);
    const X11Client client(display_name_);
    X11Client::use_default_error_handler();  // as the program starts
    {
      WindowFrontEnd window;
      if (!window.is_open()) ::_exit(3);
    }
    client.send_to_a_closed_window();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the window did not open; 1: Xlib's default handler";
}

TEST_F(X11Window, AGlyphDrawnWithTheMouseUndoneAndRedoneIsSaved) {
  const std::string strokes =
      "<Press:5,57><Drag:5,61><Drag:5,64><Release:5,64>"
      "<Press:6,64><Drag:13,64><Drag:20,64><Release:20,64>";
  auto saved_headless = [&](const std::string& undos) {
    TempDir copy;
    write_file(copy / "A.F16", fixture_font(16, 7));
    run_app(copy.path(), "<DClick:7,2>" + strokes + undos + "<Enter><Esc><Click:13,36>", {"A.F16"});
    return read_file(copy / "A.F16");
  };
  const std::optional<std::string> wanted = saved_headless("<C-Z><C-Z><C-U>");
  ASSERT_TRUE(wanted && *wanted != fixture_font(16, 7)) << "the strokes changed nothing";
  ASSERT_NE(wanted, saved_headless("")) << "the undo and redo change nothing";
  const Screen editing_run = headless_screen("<DClick:7,2>");
  const CellMask cursor{editing_run.cursor_row, editing_run.cursor_col};
  const Picture editing = expected("<DClick:7,2>");

  ASSERT_NE(start(), 0u);
  const std::string id = std::to_string(window_);
  x("xdotool windowsize --sync " + id + " 1400 900");
  ASSERT_TRUE(eventually([&] { return size() == std::make_pair(1400, 900); }));
  ASSERT_TRUE(shows(expected("")));
  auto at = [&](int row, int col) {
    const auto [px, py] = point_of(row, col);
    return " mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py);
  };
  x("xdotool" + at(7, 2) + " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(shows(editing, cursor)) << "the double click opened no editing screen";
  x("xdotool" + at(5, 57) + " mousedown 1" + at(5, 61) + " sleep 0.1" + at(5, 64) +
    " sleep 0.1 mouseup 1");
  EXPECT_TRUE(eventually([&] { return title() == "Kalvoset - A.F16 *"; })) << title();
  x("xdotool" + at(6, 64) + " mousedown 1" + at(13, 64) + " sleep 0.1" + at(20, 64) +
    " sleep 0.1 mouseup 1");
  const Picture two_strokes = expected("<DClick:7,2>" + strokes);
  EXPECT_TRUE(shows(two_strokes, cursor)) << "the strokes are not drawn as headless";
  keys("ctrl+z");
  EXPECT_TRUE(shows(expected("<DClick:7,2>" + strokes + "<C-Z>"), cursor));
  EXPECT_EQ(title(), "Kalvoset - A.F16 *");
  keys("ctrl+z");
  EXPECT_TRUE(eventually([&] { return title() == "Kalvoset - A.F16"; })) << title();
  keys("ctrl+u");
  EXPECT_TRUE(eventually([&] { return title() == "Kalvoset - A.F16 *"; })) << title();
  keys("Return Escape");
  EXPECT_TRUE(shows(expected("<DClick:7,2>" + strokes + "<C-Z><C-Z><C-U><Enter><Esc>")));
  click(13, 36);
  EXPECT_TRUE(eventually([&] { return title() == "Kalvoset"; })) << "no font list: " << title();
  EXPECT_TRUE(read_file(dir_ / "A.F16") == wanted) << "the saved font differs from headless";
  keys("Escape");
  EXPECT_EQ(ended(), std::optional<int>(0));
}

TEST_F(X11Window, TheCloseButtonAsksAndAClickOnYesSaves) {
  const Screen question = headless_screen(kToTheQuestion);
  const auto message = find_text(question, "Save (modified) font file ?");
  const auto yes = find_text(question, " Yes ");
  ASSERT_TRUE(message && yes) << question.all();
  // The same question, drawn over the map when leaving: its rows, for comparing.
  const Picture leaving = expected(kToTheQuestion);

  ASSERT_NE(start(), 0u);
  keys("Return space Return");  // edit code 0, flip a dot, keep it
  EXPECT_TRUE(eventually([&] { return title() == "Kalvoset - A.F16 *"; })) << title();
  const Picture map_changed = expected("<Enter> <Space> <Enter>");
  EXPECT_TRUE(shows(map_changed));
  ask_to_close();
  // The question is on the screen, the program waits for its answer.
  EXPECT_TRUE(eventually([&] {
    const Picture now = shown();
    const int scale = std::min(now.width / 640, now.height / 400);
    if (scale < 1 || leaving.width != 640) return false;
    const int x0 = (now.width - 640 * scale) / 2, y0 = (now.height - 400 * scale) / 2;
    for (int r : {message->first, yes->first}) {
      for (int yy = r * 16; yy < r * 16 + 16; ++yy) {
        for (int xx = 0; xx < 640; ++xx) {
          if (now.at(x0 + xx * scale, y0 + yy * scale) != leaving.at(xx, yy)) return false;
        }
      }
    }
    return true;
  }));
  // Still running, waiting for the answer (TearDown ends it).
  EXPECT_EQ(::waitpid(app_, nullptr, WNOHANG), 0) << "ended unasked";
}

TEST_F(X11Window, ClickingYesSavesAndEndsTheRun) {
  const auto yes = find_text(headless_screen(kToTheQuestion), " Yes ");
  ASSERT_TRUE(yes);
  TempDir saved_copy;
  write_file(saved_copy / "A.F16", fixture_font(16, 7));
  run_app(saved_copy.path(), std::string(kToTheQuestion) + " <Enter>", {"A.F16"});
  const std::optional<std::string> saved = read_file(saved_copy / "A.F16");

  const Editing editing = editing_screen();

  ASSERT_NE(start(), 0u);
  keys("Return space");
  EXPECT_TRUE(eventually([&] { return title() == "Kalvoset - A.F16 *"; }));
  EXPECT_TRUE(shows(editing.picture, editing.cursor));
  ask_to_close();
  EXPECT_TRUE(covers(editing));
  click(yes->first, yes->second + 2);
  EXPECT_EQ(ended(), std::optional<int>(0));
  EXPECT_EQ(read_file(dir_ / "A.F16"), saved);
  EXPECT_NE(saved, std::optional<std::string>(fixture_font(16, 7)));
  EXPECT_FALSE(recovery_copy_kept());
}

TEST_F(X11Window, ASecondCloseGoesBackToTheEditAndNoGivesTheChangesUp) {
  const auto no = find_text(headless_screen(kToTheQuestion), " No ");
  ASSERT_TRUE(no);
  const Editing editing = editing_screen();

  ASSERT_NE(start(), 0u);
  keys("Return space");
  EXPECT_TRUE(shows(editing.picture, editing.cursor));
  ask_to_close();
  EXPECT_TRUE(covers(editing));
  ask_to_close();  // the same as Esc: the editing screen as it was
  EXPECT_TRUE(shows(editing.picture, editing.cursor));
  EXPECT_EQ(title(), "Kalvoset - A.F16 *");
  ask_to_close();
  EXPECT_TRUE(covers(editing));
  click(no->first, no->second + 1);
  EXPECT_EQ(ended(), std::optional<int>(0));
  EXPECT_EQ(read_file(dir_ / "A.F16"), std::optional<std::string>(fixture_font(16, 7)));
  EXPECT_FALSE(recovery_copy_kept());
}

TEST_F(X11Window, FullScreenUnderAWindowManagerAndItsCloseButton) {
  if (!have("openbox") || !have("wmctrl")) GTEST_SKIP() << "no openbox or wmctrl";
  const pid_t wm = spawn({"/usr/bin/openbox", "--sm-disable"},
                         {"DISPLAY=" + display_name_, "HOME=" + home_.file("wm")});
  // openbox announces itself on the root window once it manages the screen.
  ASSERT_TRUE(eventually([&] { return !x("wmctrl -m").empty(); }));
  managed_ = true;
  const Picture map = expected("");
  ASSERT_NE(start(), 0u);
  EXPECT_TRUE(shows(map));
  const auto windowed = size();
  for (const char* key : {"F11", "alt+Return"}) {
    SCOPED_TRACE(key);
    keys(key);
    EXPECT_TRUE(eventually([&] { return size() == std::make_pair(1600, 1000); }))
        << size().first << "x" << size().second;
    // The key never reached the screens: the map is still there (Enter would edit).
    EXPECT_TRUE(shows(map));
    keys(key);
    EXPECT_TRUE(eventually([&] { return size() == windowed; }));
    EXPECT_TRUE(shows(map));
  }
  // The window manager's close (its button, here wmctrl): nothing changed, so it ends.
  x("wmctrl -c Kalvoset");
  EXPECT_EQ(ended(), std::optional<int>(0));
  ::kill(wm, SIGTERM);
  wait_exit(wm, std::chrono::milliseconds(3000));
  for (const std::string& f : left_behind()) {
    EXPECT_EQ(f.find(home_.file("home")), std::string::npos) << f;
    EXPECT_EQ(f.find(home_.file("state")), std::string::npos) << f;
  }
}

// Without a display the window cannot open: one line says why, and the status is 2.
TEST(WindowDisplay, NoReachableDisplayIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {{}, "kalvoset: cannot open a window: no display to show it on"},
      {{"DISPLAY=:77"}, "kalvoset: cannot open a window: the display :77 cannot be reached"},
      {{"WAYLAND_DISPLAY=no\x1bwhere"},
       "kalvoset: cannot open a window: the display no\\ewhere cannot be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    TempDir dir;
    std::vector<std::string> env = c.env;
    for (const std::string& e : sanitizer_settings()) env.push_back(e);
    env.push_back("HOME=" + dir.path());
    env.push_back("XDG_RUNTIME_DIR=" + dir.path() + "/none");
    std::string command = "env -i";
    for (const std::string& e : env) command += " '" + e + "'";
    command += std::string(" ") + KALVOSET_PROGRAM + " --ui=window 2>" + dir.file("err") + " >" +
               dir.file("out") + " </dev/null; echo \\$?";
    const auto started = Clock::now();
    const std::string status = output_of("timeout 10 sh -c \"" + command + "\"");
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(status, "2");
    const std::string err = read_file(dir.file("err")).value_or("");
    EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_EQ(read_file(dir.file("out")), std::optional<std::string>(""));
  }
}

}  // namespace
}  // namespace kalvoset::testing
