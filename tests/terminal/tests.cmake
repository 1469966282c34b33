# The terminal front-end driven in a real terminal: a probe program run inside tmux.
add_executable(kalvoset_term_probe ${CMAKE_CURRENT_LIST_DIR}/term_probe.cpp)
target_link_libraries(kalvoset_term_probe PRIVATE kalvoset_frontend_terminal kalvoset_warnings)
find_program(KALVOSET_TMUX tmux)
if(KALVOSET_TMUX)
  set(cases
      keys keys_screen keys_xterm keys_linux screen resize bytes mouse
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
# The real program in tmux: the character map in the font's own Unicode values.
if(KALVOSET_TMUX AND TARGET kalvoset)
  add_test(NAME terminal.tmux.unicode_map
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/unicode_map_test.sh $<TARGET_FILE:kalvoset>)
  set_tests_properties(terminal.tmux.unicode_map PROPERTIES TIMEOUT 60 LABELS terminal)
endif()
