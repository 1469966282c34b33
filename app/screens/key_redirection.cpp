// The shared key redirections.
#include "screens/key_redirection.h"

#include "kalvoset/console/keys.h"

namespace kalvoset {

// The empty action stays bound until unbind_left_right removes it, so both functions must name the
// same two keys.
void bind_left_right_to_nothing(Console& con) {
  con.bind_key(key::kLeft, [] {});
  con.bind_key(key::kRight, [] {});
}

void unbind_left_right(Console& con) {
  con.unbind_key(key::kLeft);
  con.unbind_key(key::kRight);
}

}  // namespace kalvoset
