// The progress bar window: a frame with a title, a percentage figure, 50 bar cells and a
// scale, drawn over whatever the screen shows and taken away again.
#include <cmath>
#include <cstdio>

#include "editor.h"

namespace kalvoset {

namespace {

constexpr int kDefaultTop = 10;
constexpr int kDefaultLeft = 13;
constexpr int kMaxTop = 19;   // the saved area (six rows) ends on row 24 at most
constexpr int kMaxLeft = 25;  // the saved area (55 columns) ends on column 79 at most
constexpr int kCells = 50;
constexpr char kEmptyCell = '.';
constexpr char kFullCell = static_cast<char>(219);
constexpr const char* kDefaultWindow = "W+/B";
constexpr const char* kDefaultBar = "GR+/B";
constexpr const char* kOpenedForNtx = "K_NTX";

// A title of blanks, tabs, carriage returns and line feeds only is no title.
bool is_empty_text(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string text_or(const Args& args, std::size_t i, const std::string& fallback) {
  return i < args.size() && args[i].is_text() ? args[i].text() : fallback;
}

int number_or(const Args& args, std::size_t i, int fallback) {
  if (i >= args.size() || !args[i].is_number()) return fallback;
  const double n = args[i].number();
  if (!std::isfinite(n)) return fallback;
  // Rows and columns are whole numbers; a fraction is dropped. The lower end is the
  // caller's affair, but the window is kept on the screen whatever is passed.
  if (n < 0) return 0;
  if (n > 1000) return 1000;
  return static_cast<int>(n);
}

// The figure as the picture "999%" shows it: rounded half up, right-aligned in three places.
std::string figure(double percent) {
  const double rounded = std::floor(percent + 0.5);
  char text[32];
  if (!(rounded > -100 && rounded < 1000)) return "***%";
  std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(rounded));
  return text;
}

// The decorated title, centred over the inside of the frame.
void write_title(Console& con, int row, int left, std::string title) {
  if (is_empty_text(title)) return;
  if (title.size() > kCells) title.resize(kCells);
  const int n = static_cast<int>(title.size());
  con.write_at(row, left + (52 - n) / 2, "> " + title + " <");
}

}  // namespace

BarRecord Editor::FE_OPNBAR(const Args& args, const std::string& caller) {
  const bool was_printer = con.set_device_printer(false);

  const std::string title = text_or(args, 0, "");
  const std::string subtitle = text_or(args, 1, "");
  int top = number_or(args, 2, kDefaultTop);
  int left = number_or(args, 3, kDefaultLeft);
  if (top > kMaxTop) top = kMaxTop;
  if (left > kMaxLeft) left = kMaxLeft;
  const int bottom = top + 4;
  const int right = left + 53;
  const std::string window_colour = text_or(args, 4, kDefaultWindow);
  const std::string bar_colour = text_or(args, 5, kDefaultBar);

  BarRecord record;
  record.saved = con.save(top, left, bottom + 1, right + 1);
  const std::string previous = con.set_colour(window_colour);
  con.begin_batch();
  con.clear(top, left, bottom, right);
  con.box(top, left, bottom, right);
  write_title(con, top, left, title);
  write_title(con, bottom, left, subtitle);
  con.write_at(top + 1, left + 25, figure(0));
  con.write_at(top + 3, left + 2, std::string(1, static_cast<char>(16)));
  for (int i = 1; i <= 9; ++i)
    con.write_at(top + 3, left + 1 + 5 * i, std::string(1, static_cast<char>(30)));
  con.write_at(top + 3, right - 2, std::string(1, static_cast<char>(17)));
  con.write_at(top + 2, left + 2, std::string(kCells, kEmptyCell));
  con.end_batch();
  con.set_colour(previous);

  record.top = top;
  record.left = left;
  // On behalf of K_NTX the first update is swallowed.
  record.cells = caller == kOpenedForNtx ? -1 : 0;
  record.window_colour = window_colour;
  record.bar_colour = bar_colour;

  con.set_cursor(0);
  con.set_device_printer(was_printer);
  return record;
}

bool Editor::FE_UPDBAR(BarRecord* record, double percent) {
  if (percent > 100) percent = 100;
  if (record == nullptr) return true;
  const double half = percent / 2;
  // Only a growing bar is drawn; a fraction of a cell does not count.
  const int cells = std::isnan(half) ? 0 : static_cast<int>(std::trunc(std::max(half, -1.0)));
  if (record->cells < 0) {
    record->cells = 0;
    return true;
  }
  if (cells <= record->cells) return true;

  const bool was_printer = con.set_device_printer(false);
  const std::string previous = con.set_colour(record->window_colour);
  con.begin_batch();
  con.write_at(record->top + 1, record->left + 25, figure(percent));
  con.set_colour(record->bar_colour);
  con.write_at(record->top + 2, record->left + 2,
               std::string(static_cast<std::size_t>(cells), kFullCell));
  con.end_batch();
  record->cells = cells;
  con.set_colour(previous);
  con.set_device_printer(was_printer);
  return true;
}

void Editor::FE_CLSBAR(const BarRecord* record) {
  const bool was_printer = con.set_device_printer(false);
  if (record != nullptr) con.restore(record->saved);
  con.set_device_printer(was_printer);
}

}  // namespace kalvoset
