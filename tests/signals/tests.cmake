# Signals and hostile names in a real terminal (tmux): temporaries removed, terminal restored,
# no control sequence of a file name reaching the terminal.
add_executable(kalvoset_temp_probe ${CMAKE_CURRENT_LIST_DIR}/temp_probe.cpp)
target_link_libraries(kalvoset_temp_probe PRIVATE kalvoset_frontend_terminal kalvoset_warnings)
find_program(KALVOSET_TMUX tmux)
if(KALVOSET_TMUX)
  foreach(case temp_sigterm temp_sighup temp_sigint program_sigterm program_sighup
               program_sigint hostile_names)
    add_test(NAME signals.tmux.${case}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/signals_test.sh
                     $<TARGET_FILE:kalvoset_temp_probe> $<TARGET_FILE:kalvoset> ${case})
    set_tests_properties(signals.tmux.${case} PROPERTIES TIMEOUT 60 LABELS terminal)
  endforeach()
endif()
