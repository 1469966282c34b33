// The centred message line.
#include "screens/message_line.h"

#include <algorithm>

namespace kalvoset {

void show_message(Console& con, int row, const std::string& text,
                  const std::optional<std::string>& colour) {
  const std::string previous = con.set_colour(colour.value_or("W+/B"));
  // The whole row takes the colour's background, so a shorter text leaves nothing of a longer
  // one.
  con.clear(row, 0, row, Adapter::kCols - 1);
  const int column = (Adapter::kCols - 1 - static_cast<int>(text.size())) / 2;
  con.write_at(row, std::max(column, 0), text);
  con.set_colour(previous);
}

}  // namespace kalvoset
