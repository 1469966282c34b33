# The terminal front-end driven in a real terminal: a probe program run inside tmux.
add_executable(kalvoset_term_probe ${CMAKE_CURRENT_LIST_DIR}/term_probe.cpp)
target_link_libraries(kalvoset_term_probe PRIVATE kalvoset_frontend_terminal kalvoset_warnings)
find_program(KALVOSET_TMUX tmux)
if(KALVOSET_TMUX)
  set(cases
      keys keys_screen keys_xterm keys_linux screen resize ascii bytes mouse
      end_normal end_sigterm end_sighup end_sigint end_sigsegv end_fault end_terminate end_exit)
  foreach(case ${cases})
    add_test(NAME terminal.tmux.${case}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tmux_test.sh
                     $<TARGET_FILE:kalvoset_term_probe> ${case})
    set_tests_properties(terminal.tmux.${case} PROPERTIES TIMEOUT 60 LABELS terminal)
  endforeach()
endif()
# The real program's mouse in tmux: a stroke drawn with SGR reports and saved.
if(KALVOSET_TMUX AND TARGET kalvoset)
  add_test(NAME terminal.tmux.mouse_stroke
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/mouse_tmux_test.sh $<TARGET_FILE:kalvoset>)
  set_tests_properties(terminal.tmux.mouse_stroke PROPERTIES TIMEOUT 60 LABELS terminal)
endif()
# The real program in tmux: the terminal's title on the screens and after every way out.
if(KALVOSET_TMUX AND TARGET kalvoset)
  foreach(case normal sigterm sighup xterm none)
    add_test(NAME terminal.tmux.title_${case}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/title_tmux_test.sh $<TARGET_FILE:kalvoset> ${case})
    set_tests_properties(terminal.tmux.title_${case} PROPERTIES TIMEOUT 60 LABELS terminal)
  endforeach()
endif()
# The real program in tmux: the character map in the font's own Unicode values.
if(KALVOSET_TMUX AND TARGET kalvoset)
  add_test(NAME terminal.tmux.unicode_map
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/unicode_map_test.sh $<TARGET_FILE:kalvoset>)
  set_tests_properties(terminal.tmux.unicode_map PROPERTIES TIMEOUT 60 LABELS terminal)
endif()

# The pictures: the real program on a pseudo-terminal whose other side answers as a sixel or a
# kitty terminal, or never; and in a real sixel terminal, xterm -ti vt340 under Xvfb, with
# cells of the adapter's size (8x16) and of twice it (Terminus 16x32).
find_program(KALVOSET_PYTHON3 python3)
if(KALVOSET_PYTHON3)
  foreach(case sixel kitty silent ascii bytes)
    add_test(NAME terminal.graphics.${case}
             COMMAND ${KALVOSET_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/graphics_pty_test.py
                     $<TARGET_FILE:kalvoset> ${case})
    set_tests_properties(terminal.graphics.${case} PROPERTIES TIMEOUT 90 LABELS terminal)
  endforeach()
  find_program(KALVOSET_XTERM xterm)
  find_program(KALVOSET_XVFB Xvfb)
  find_program(KALVOSET_XWD xwd)
  find_program(KALVOSET_XDOTOOL xdotool)
  if(KALVOSET_XTERM AND KALVOSET_XVFB AND KALVOSET_XWD AND KALVOSET_XDOTOOL)
    add_test(NAME terminal.xterm.sixel_8x16
             COMMAND ${KALVOSET_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/xterm_graphics_test.py
                     $<TARGET_FILE:kalvoset> 8x16 1)
    add_test(NAME terminal.xterm.sixel_16x32
             COMMAND ${KALVOSET_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/xterm_graphics_test.py
                     $<TARGET_FILE:kalvoset> -xos4-terminus-medium-r-normal--32-320-72-72-c-160-iso10646-1 2)
    set_tests_properties(terminal.xterm.sixel_8x16 terminal.xterm.sixel_16x32
                         PROPERTIES TIMEOUT 120 LABELS terminal)
    # A glyph drawn with the mouse in xterm, undone, redone and saved; the title on the way.
    add_test(NAME terminal.xterm.mouse_drawing
             COMMAND ${KALVOSET_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/xterm_mouse_test.py
                     $<TARGET_FILE:kalvoset>)
    set_tests_properties(terminal.xterm.mouse_drawing PROPERTIES TIMEOUT 120 LABELS terminal)
  endif()
endif()
