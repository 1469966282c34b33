// The progress bar window: a frame with a title, a percentage figure, 50 bar cells and a
// scale, drawn over whatever the screen shows and taken away again. It draws on the screen
// even while positioned output goes to the printer.
#pragma once

#include <optional>
#include <string>

#include "kalvoset/console/console.h"

namespace kalvoset {

struct ProgressBarOptions {
  std::string title{};     // centred on the top line of the frame; blanks only: none
  std::string subtitle{};  // the same on the bottom line
  // Top row and left column (default 10 and 13). A fraction is dropped; the window is kept
  // on the screen whatever is given.
  std::optional<double> top{};
  std::optional<double> left{};
  std::string window_colour = "W+/B";
  std::string bar_colour = "GR+/B";
  // The first update draws nothing (for a caller whose first report is made before any work).
  bool skip_first_update = false;
};

class ProgressBar {
 public:
  // No window: updating and closing it draw nothing.
  ProgressBar() = default;
  // Draws the window with the figure at 0% and every cell empty, and hides the cursor.
  static ProgressBar open(Console& con, const ProgressBarOptions& options = {});

  // Shows percent (at most 100): the figure and the cells, drawn only when the bar grows.
  void update(double percent);
  // Puts back what the window covered.
  void close() const;

  int top() const { return top_; }
  int left() const { return left_; }
  // Cells drawn; -1 until the skipped first update.
  int cells() const { return cells_; }
  const std::string& window_colour() const { return window_colour_; }
  const std::string& bar_colour() const { return bar_colour_; }
  const ScreenSave& saved() const { return saved_; }

 private:
  Console* con_ = nullptr;
  ScreenSave saved_;
  int top_ = 10;
  int left_ = 13;
  int cells_ = 0;
  std::string window_colour_;
  std::string bar_colour_;
};

}  // namespace kalvoset
