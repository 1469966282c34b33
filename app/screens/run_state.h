// What the screens of one run share and keep between their visits: the clipboard, the
// remembered export destination and character map position, the font list's line, and where
// unsaved work is kept.
// The run owns it; a screen that needs a part of it is given it.
#pragma once

#include <optional>
#include <string>

#include "font_image.h"
#include "kalvoset/recovery/store.h"
#include "screens/screen_layout.h"

namespace kalvoset {

// A cell of the character map (screen row and column).
struct MapPosition {
  int row = layout::kMapTop;
  int col = layout::kMapLeft;
  bool operator==(const MapPosition&) const = default;
};

struct RunState {
  int list_position = 1;              // the highlighted line of the font list, from 1
  std::optional<Glyph> clipboard;     // set only by F3; never cleared
  std::string export_destination;     // the destination the export was last given
  MapPosition map_position;           // where character selection for editing stands
  RecoveryStore* recovery = nullptr;  // where unsaved work is kept; null: nowhere
};

}  // namespace kalvoset
