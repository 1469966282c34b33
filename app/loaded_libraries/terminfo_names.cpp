// The terminal library's table of the standard string capabilities' names (strnames), which
// the terminal front-end reads to find the key capabilities. Defined here, in a file that does
// not see the library's header, because the program fills it from the loaded library when
// the terminal front-end starts (curses_library.cpp): the header declares it as constant.
#include "loaded_libraries/terminfo_names.h"

#include <cstddef>

extern "C" {
// Ended by a null entry, as the library's.
const char* strnames[kalvoset::kTerminfoStringNameSlots + 1] = {};
}

namespace kalvoset {

void copy_terminfo_string_names(const char* const* names) {
  std::size_t i = 0;
  for (; names != nullptr && names[i] != nullptr && i < kTerminfoStringNameSlots; ++i) {
    strnames[i] = names[i];
  }
  strnames[i] = nullptr;
}

}  // namespace kalvoset
