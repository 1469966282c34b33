# The Debian package: `cpack -G DEB` in the build folder (scripts/setup.sh install does it all).
# Run-time dependencies come from dpkg-shlibdeps, and the libraries the program loads when first
# used (below). SDL2 and CUPS are loaded only when a window opens or a CUPS queue is printed to,
# so they are recommended, not required.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalvoset)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KALVOSET_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for the 8-pixel-wide screen fonts of PC text mode")
set(CPACK_PACKAGE_DESCRIPTION
  "Kalvoset edits raw PC text-mode fonts of 256 glyphs (8x16 VGA and 8x14 EGA)
and PSF console fonts. The whole 80x25 screen shows the font being edited at
once: pick a character on the character map and edit its dots in an enlarged
grid. Fonts can be converted to PSF1, PSF2, BDF and PNG sheets, and their
character maps printed.
.
The display adapter is emulated and drawn in a window (SDL2) or in a terminal
(ncurses); a headless mode types key scripts for tests and scripting.
.
The display font library (libkalvoset_font, with headers, a pkg-config file
and a CMake package) lets other programs load fonts into the emulated adapter.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program loads the terminal library, zlib and libpng when it first uses them, so
# dpkg-shlibdeps does not see them in the program; they are part of what it needs (libpng
# also comes through the shared font library).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, zlib1g")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared font library's cache entry is made by dpkg's ldconfig trigger, as Debian asks.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(KALVOSET_RECOMMENDS)
if(KALVOSET_WITH_SDL)
  list(APPEND KALVOSET_RECOMMENDS libsdl2-2.0-0)
endif()
if(KALVOSET_WITH_CUPS)
  list(APPEND KALVOSET_RECOMMENDS libcups2)
endif()
list(JOIN KALVOSET_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, kbd")
include(CPack)
