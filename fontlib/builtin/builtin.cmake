# The built-in font table is compiled from its text pictures (font1.txt, font2.txt)
# by a small host tool at build time; the generated source goes into kalvoset_font.
add_executable(kalvoset_fontgen ${CMAKE_CURRENT_LIST_DIR}/fontgen.cpp)
target_link_libraries(kalvoset_fontgen PRIVATE kalvoset_warnings)

set(KALVOSET_BUILTIN_FONTS
  ${CMAKE_CURRENT_LIST_DIR}/font1.txt
  ${CMAKE_CURRENT_LIST_DIR}/font2.txt)
set(KALVOSET_BUILTIN_TABLE ${CMAKE_CURRENT_BINARY_DIR}/builtin_font_table.cpp)

add_custom_command(
  OUTPUT ${KALVOSET_BUILTIN_TABLE}
  COMMAND kalvoset_fontgen ${KALVOSET_BUILTIN_TABLE} ${KALVOSET_BUILTIN_FONTS}
  DEPENDS kalvoset_fontgen ${KALVOSET_BUILTIN_FONTS}
  COMMENT "Generating the built-in font table"
  VERBATIM)
target_sources(kalvoset_font PRIVATE ${KALVOSET_BUILTIN_TABLE})
