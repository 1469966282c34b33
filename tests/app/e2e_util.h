// Helpers for the editor's tests: temporary folders of fixture fonts with fixed dates, whole
// runs of the program in-process (headless, with a key script) and their screen dumps read
// back, and an editor rig for calling single routines.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../shared/fixture_files.h"
#include "../shared/temp_dir.h"
#include "kalvoset/base/cp437.h"
#include "kalvoset/base/utf8.h"
#include "kalvoset/console/console.h"
#include "kalvoset/fontlib.h"
#include "kalvoset/frontends/frontends.h"
#include "kalvoset/platform/adapter.h"
#include "run.h"
#include "screens/file_actions.h"
#include "screens/font_edit_session.h"
#include "screens/font_selection_screen.h"
#include "screens/run_state.h"

namespace kalvoset::testing {

// Dates on screen follow TZ; the tests fix it to UTC (ctest does too).
inline void use_utc() {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

// A fresh folder, removed with everything in it when the object goes.

// 2021-03-04 05:06:07 UTC: shown as "03/04/21" and "05:06:07".
inline constexpr std::time_t kFixedTime = 1614834367;

inline void set_mtime(const std::string& path, std::time_t when = kFixedTime) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("utimensat failed on " + path);
  }
}

inline void write_file(const std::string& path, const std::string& bytes,
                       std::optional<std::time_t> when = kFixedTime) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path);
  if (when) set_mtime(path, *when);
}

// The screen as a run left it, read back from the dumps.
struct Screen {
  std::vector<std::vector<std::uint8_t>> cells;  // 25 rows of 80 glyph codes
  std::vector<std::string> attrs;                // 25 rows of 160 hex digits
  int cursor_row = -1, cursor_col = -1, cursor_shape = -1;

  // The glyph codes of a row from col, len cells, as bytes.
  std::string text(int row, int col = 0, int len = 80) const {
    std::string out;
    if (row < 0 || row >= static_cast<int>(cells.size())) return out;
    for (int c = col; c < col + len && c < 80; ++c) {
      out += static_cast<char>(cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)]);
    }
    return out;
  }
  std::uint8_t code(int row, int col) const {
    return cells.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
  }
  int attr(int row, int col) const {
    const std::string& line = attrs.at(static_cast<std::size_t>(row));
    return std::stoi(line.substr(static_cast<std::size_t>(col) * 2, 2), nullptr, 16);
  }
  // True when the text stands anywhere on the screen.
  bool shows(const std::string& what) const {
    for (int r = 0; r < static_cast<int>(cells.size()); ++r) {
      if (text(r).find(what) != std::string::npos) return true;
    }
    return false;
  }
  // The whole screen as text, for failure messages.
  std::string all() const {
    std::string out;
    for (int r = 0; r < static_cast<int>(cells.size()); ++r) out += text(r) + "\n";
    return out;
  }
};

// Decodes a --dump-screen file (UTF-8, code page 437 pictures) back into glyph codes. Codes 0
// and 32 both read as 32.
inline Screen parse_dumps(const std::string& screen_text, const std::string& attrs_text) {
  Screen s;
  std::istringstream in(screen_text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cursor ", 0) == 0) {
      std::istringstream c(line.substr(7));
      c >> s.cursor_row >> s.cursor_col >> s.cursor_shape;
      continue;
    }
    std::vector<std::uint8_t> row;
    for (std::size_t i = 0; i < line.size();) {
      const std::optional<char32_t> decoded = utf8_decode_next(line, i);
      if (!decoded) ++i;
      const char32_t ch = decoded.value_or(U'?');
      const int code = ch == 0x20 ? 32 : unicode_to_cp437(ch);
      row.push_back(static_cast<std::uint8_t>(code < 0 ? '?' : code));
    }
    s.cells.push_back(std::move(row));
  }
  std::istringstream a(attrs_text);
  while (std::getline(a, line)) s.attrs.push_back(line);
  return s;
}

struct RunResult {
  int status = -1;
  Screen screen;
  std::string out, err;
};

// The environment a test run sees: HOME in a folder of its own (the demo writes there) and
// no printer setting.
inline std::map<std::string, std::string> test_env(const std::string& home) {
  return {{"HOME", home}};
}

// Runs the whole program in-process in folder cwd, headless, typing keys (key script), with
// any further arguments (options or the font file name) after the dump options.
inline RunResult run_app(const std::string& cwd, const std::string& keys,
                         const std::vector<std::string>& extra = {},
                         std::optional<std::map<std::string, std::string>> env = std::nullopt) {
  use_utc();
  TempDir dumps;  // outside cwd, so the dumps never appear in the font list
  std::vector<std::string> args = {"--ui=headless", "--keys=" + keys,
                                   "--dump-screen=" + dumps.file("screen.txt"),
                                   "--dump-attrs=" + dumps.file("attrs.txt")};
  args.insert(args.end(), extra.begin(), extra.end());
  RunEnv run_env;
  run_env.cwd = cwd;
  run_env.env = env ? *env : test_env(dumps.path());
  std::ostringstream out, err;
  RunResult r;
  r.status = run_kalvoset(args, out, err, run_env);
  r.out = out.str();
  r.err = err.str();
  r.screen = parse_dumps(read_file(dumps.file("screen.txt")).value_or(""),
                         read_file(dumps.file("attrs.txt")).value_or(""));
  return r;
}

// The editor's screens over a headless console, for running one screen or dialogue with keys
// to type: the run's shared state, a font list with its file actions, and the font selection
// screen.
struct EditorRig {
  explicit EditorRig(std::vector<int> keys = {}) : frontend(std::move(keys)) {}
  Adapter adapter;
  FontLib lib{adapter};
  HeadlessFrontEnd frontend;
  Console con{adapter, &frontend};
  RunState run;
  std::vector<FontListLine> font_list;
  FileActions actions{con, font_list};
  FontSelectionScreen selection{con, lib, run};

  // A font edit session on image under name, as if read from the file (no stamp).
  FontEditSession session(const std::string& name, const std::string& image) {
    return FontEditSession(con, lib, name, image);
  }

  std::string text(int row, int col, int len) const {
    std::string out;
    for (int c = col; c < col + len; ++c) out += static_cast<char>(adapter.cell(row, c).ch);
    return out;
  }
  int attr(int row, int col) const { return adapter.cell(row, col).attr; }
};

}  // namespace kalvoset::testing
