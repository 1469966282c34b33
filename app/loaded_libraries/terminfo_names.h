// The terminal library's table of string capability names, as the program keeps it.
#pragma once

#include <cstddef>

namespace kalvoset {

// Room for the library's names: its standard string capabilities (414) with room to spare.
inline constexpr std::size_t kTerminfoStringNameSlots = 1024;

// Fills the program's table from the library's (ended by a null entry).
void copy_terminfo_string_names(const char* const* names);

}  // namespace kalvoset
