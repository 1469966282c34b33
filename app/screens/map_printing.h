// Font map printing: the map of all 256 glyphs to the printer or into a map file, with a
// progress bar and Esc to stop after the current group.
#pragma once

#include <string>

#include "kalvoset/console/console.h"

namespace kalvoset {

class MapPrinting {
 public:
  explicit MapPrinting(Console& con) : con_(con) {}

  // Asks for the device (and the map file's name), then prints the map of image.
  UntilEnd<> run(const std::string& image);

 private:
  Console& con_;
};

}  // namespace kalvoset
