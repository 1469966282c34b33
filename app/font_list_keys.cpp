// The key handler of the font selection list.
#include "editor.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

UntilEnd<PickAnswer> Editor::FE_USERFNC(PickEvent event, int line, int /*row*/) {
  // The file actions put this copy back when they are cancelled or fail.
  screen_copy = con.save(0, 0, 24, 79);
  screen_copy_cursor = con.cursor();
  const int key = con.last_key();

  if (event != PickEvent::Key) return PickAnswer::GoOn;
  if (key == key::kEnter) return PickAnswer::Choose;
  if (key == key::kEsc) return PickAnswer::Close;
  if (key > 31 && key < 126) return PickAnswer::JumpToKey;
  switch (key) {
    case key::kTab:
      return FE_CONVERT(line);
    case key::kDel:
      return FE_DELFILE(line);
    case key::kIns:
      return FE_COPYFIL(line);
    default:
      return PickAnswer::GoOn;
  }
}

}  // namespace kalvoset
