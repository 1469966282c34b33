// The progress bar window.
#include "screens/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvoset {

namespace {

constexpr int kDefaultTop = 10;
constexpr int kDefaultLeft = 13;
constexpr int kMaxTop = 19;   // the saved area (six rows) ends on row 24 at most
constexpr int kMaxLeft = 25;  // the saved area (55 columns) ends on column 79 at most
constexpr int kCells = 50;
constexpr char kEmptyCell = '.';
constexpr char kFullCell = static_cast<char>(219);

// A title of blanks, tabs, carriage returns and line feeds only is no title.
bool is_empty_text(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

int place_or(const std::optional<double>& given, int fallback) {
  if (!given || !std::isfinite(*given)) return fallback;
  const double n = *given;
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

ProgressBar ProgressBar::open(Console& con, const ProgressBarOptions& options) {
  const bool was_printer = con.set_device_printer(false);

  int top = std::min(place_or(options.top, kDefaultTop), kMaxTop);
  int left = std::min(place_or(options.left, kDefaultLeft), kMaxLeft);
  const int bottom = top + 4;
  const int right = left + 53;

  ProgressBar bar;
  bar.con_ = &con;
  bar.saved_ = con.save(top, left, bottom + 1, right + 1);
  const std::string previous = con.set_colour(options.window_colour);
  con.begin_batch();
  con.clear(top, left, bottom, right);
  con.box(top, left, bottom, right);
  write_title(con, top, left, options.title);
  write_title(con, bottom, left, options.subtitle);
  con.write_at(top + 1, left + 25, figure(0));
  con.write_at(top + 3, left + 2, std::string(1, static_cast<char>(16)));
  for (int i = 1; i <= 9; ++i)
    con.write_at(top + 3, left + 1 + 5 * i, std::string(1, static_cast<char>(30)));
  con.write_at(top + 3, right - 2, std::string(1, static_cast<char>(17)));
  con.write_at(top + 2, left + 2, std::string(kCells, kEmptyCell));
  con.end_batch();
  con.set_colour(previous);

  bar.top_ = top;
  bar.left_ = left;
  bar.cells_ = options.skip_first_update ? -1 : 0;
  bar.window_colour_ = options.window_colour;
  bar.bar_colour_ = options.bar_colour;

  con.set_cursor(CursorShape::Hidden);
  con.set_device_printer(was_printer);
  return bar;
}

void ProgressBar::update(double percent) {
  if (percent > 100) percent = 100;
  if (con_ == nullptr) return;
  const double half = percent / 2;
  // Only a growing bar is drawn; a fraction of a cell does not count.
  const int cells = std::isnan(half) ? 0 : static_cast<int>(std::trunc(std::max(half, -1.0)));
  if (cells_ < 0) {
    cells_ = 0;
    return;
  }
  if (cells <= cells_) return;

  Console& con = *con_;
  const bool was_printer = con.set_device_printer(false);
  const std::string previous = con.set_colour(window_colour_);
  con.begin_batch();
  con.write_at(top_ + 1, left_ + 25, figure(percent));
  con.set_colour(bar_colour_);
  con.write_at(top_ + 2, left_ + 2, std::string(static_cast<std::size_t>(cells), kFullCell));
  con.end_batch();
  cells_ = cells;
  con.set_colour(previous);
  con.set_device_printer(was_printer);
}

void ProgressBar::close() const {
  if (con_ == nullptr) return;
  const bool was_printer = con_->set_device_printer(false);
  con_->restore(saved_);
  con_->set_device_printer(was_printer);
}

}  // namespace kalvoset
