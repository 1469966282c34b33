// The key redirections the screens share.
#pragma once

#include "kalvoset/console/console.h"

namespace kalvoset {

// Binds Left and Right to an action that does nothing, inside pick lists and field entries:
// from the first font list on, and again after a field entry that needed them.
void bind_left_right_to_nothing(Console& con);
// Gives Left and Right back to a field entry, to move its cursor.
void unbind_left_right(Console& con);

}  // namespace kalvoset
