// The message line: a text centred on one row of the screen.
#pragma once

#include <optional>
#include <string>

#include "kalvoset/console/console.h"

namespace kalvoset {

// Writes text centred on row in colour (default "W+/B"); the whole row takes the colour's
// background. The console's colour is left as it was.
void show_message(Console& con, int row, const std::string& text,
                  const std::optional<std::string>& colour = std::nullopt);

}  // namespace kalvoset
