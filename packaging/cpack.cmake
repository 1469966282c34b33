# The Debian package: `cpack -G DEB` in the build folder (scripts/setup.sh install does it all).
# Run-time dependencies come from dpkg-shlibdeps, and the libraries the program loads when first
# used (below). SDL2 and CUPS are loaded only when a window opens or a CUPS queue is printed to,
# so they are recommended, not required.

set(CPACK_GENERATOR DEB)
# Three packages, as Debian splits a program with a library: the program (kalvoset), the
# shared display font library (libkalvoset-font1, named after its soname) and what programs
# build against it with (libkalvoset-font-dev: headers, link name, static libraries,
# pkg-config and CMake files). The program links the library statically and needs neither.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_PACKAGE_NAME kalvoset)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KALVOSET_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kalvoset)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "editor for the 8-pixel-wide screen fonts of PC text mode
Kalvoset edits raw PC text-mode fonts of 256 glyphs (8x16 VGA and 8x14 EGA)
and PSF console fonts. The whole 80x25 screen shows the font being edited at
once: pick a character on the character map and edit its dots in an enlarged
grid. Fonts can be converted to PSF1, PSF2, BDF and PNG sheets, and their
character maps printed.
.
The display adapter is emulated and drawn in a window (SDL2) or in a terminal
(ncurses); a headless mode types key scripts for tests and scripting.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkalvoset-font${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "display font library of the Kalvoset font editor
The display font library loads PC text-mode fonts (raw 8x14 and 8x16 images,
the built-in fonts, the ROM fonts) into an emulated display adapter through its
video services, and reads their glyphs back, from C++ and from C.
.
This package contains the shared library.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkalvoset-font-dev)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "display font library of the Kalvoset font editor (development files)
The display font library loads PC text-mode fonts (raw 8x14 and 8x16 images,
the built-in fonts, the ROM fonts) into an emulated display adapter through its
video services, and reads their glyphs back, from C++ and from C.
.
This package contains the headers, the static libraries (with the font formats
library), the pkg-config files and the CMake package.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libkalvoset-font${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program loads the terminal library, zlib and libpng when it first uses them, so
# dpkg-shlibdeps does not see them in the program; they are part of what it needs. The C++
# run-time is linked into the program.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, libpng16-16, zlib1g")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared font library's cache entry is made by dpkg's ldconfig trigger, as Debian asks.
# The postinst and postrm, which do nothing, take the place of those cpack would write, which
# call ldconfig themselves (lintian warns of either: maintainer-script-empty,
# maintscript-calls-ldconfig).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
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
list(JOIN KALVOSET_RECOMMENDS ", " CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "cups, kbd")
include(CPack)
