// The character selection screen: a block cursor over the character map. For editing it
// shows the status box's sample character, offers help, map printing, export and saving,
// and starts from (and keeps) the remembered map position; for a copy it starts at code 0.
#pragma once

#include <optional>

#include "kalvoset/console/console.h"
#include "screens/font_edit_session.h"
#include "screens/run_state.h"

namespace kalvoset {

enum class SelectionMode {
  Edit,  // a character to edit
  Copy,  // a character to copy into the one being edited
};

class CharacterSelection {
 public:
  CharacterSelection(Console& con, RunState& run_state, FontEditSession& session)
      : con_(con), run_state_(run_state), session_(session) {}

  // The chosen code, or nothing on Esc. The screen, colour and cursor (hidden) are put back.
  UntilEnd<std::optional<int>> run(SelectionMode mode);

 private:
  Console& con_;
  RunState& run_state_;
  FontEditSession& session_;
};

}  // namespace kalvoset
