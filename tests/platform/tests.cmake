# The committed ROM font data must be what the generator makes of the installed fonts.
find_package(Python3 COMPONENTS Interpreter QUIET)
set(_rom_src /usr/share/fonts/X11/misc)
if(Python3_Interpreter_FOUND AND EXISTS ${_rom_src}/ter-u14n_ibm437.pcf.gz
   AND EXISTS ${_rom_src}/ter-u16n_ibm437.pcf.gz AND EXISTS ${_rom_src}/ter-u14n_unicode.pcf.gz
   AND EXISTS ${_rom_src}/ter-u16n_unicode.pcf.gz)
  add_test(NAME platform.rom_fonts_match_generator
           COMMAND ${CMAKE_COMMAND}
                   -DPYTHON=${Python3_EXECUTABLE}
                   -DSCRIPT=${PROJECT_SOURCE_DIR}/scripts/gen_rom_fonts.py
                   -DSRC_DIR=${_rom_src}
                   -DCOMMITTED=${PROJECT_SOURCE_DIR}/platform/rom_fonts.cpp
                   -DOUT=${CMAKE_CURRENT_BINARY_DIR}/rom_fonts.generated.cpp
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_rom_fonts.cmake)
endif()
