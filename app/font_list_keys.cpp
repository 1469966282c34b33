// The key handler of the font selection list.
#include "editor.h"
#include "kalvoset/console/keys.h"

namespace kalvoset {

int Editor::FE_USERFNC(int mode, int line, int /*row*/) {
  // The file actions put this copy back when they are cancelled or fail.
  screen_copy = con.save(0, 0, 24, 79);
  screen_copy_cursor = con.cursor();
  const int key = con.last_key();

  if (mode != 3) return 2;
  if (key == key::kEnter) return 1;
  if (key == key::kEsc) return 0;
  if (key > 31 && key < 126) return 3;
  switch (key) {
    case key::kTab:
      return FE_CONVERT(line);
    case key::kDel:
      return FE_DELFILE(line);
    case key::kIns:
      return FE_COPYFIL(line);
    default:
      return 2;
  }
}

}  // namespace kalvoset
