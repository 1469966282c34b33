# Recovery copies: their format, the folder and its locks, the write policy with a fake
# clock, the signal path in child processes, and the recover tool as the real program.
if(TARGET kalvoset_recovery AND TARGET kalvoset)
  add_executable(kalvoset_recovery_tests
    ${CMAKE_CURRENT_LIST_DIR}/copy_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor_e2e_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keeper_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recover_tool_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signal_test.cpp)
  target_link_libraries(kalvoset_recovery_tests PRIVATE kalvoset_recovery kalvoset_app
                        GTest::gtest GTest::gtest_main kalvoset_warnings)
  target_compile_definitions(kalvoset_recovery_tests PRIVATE
    KALVOSET_PROGRAM="$<TARGET_FILE:kalvoset>")
  add_dependencies(kalvoset_recovery_tests kalvoset)
  gtest_discover_tests(kalvoset_recovery_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TZ=UTC;XDG_STATE_HOME=${KALVOSET_TEST_STATE_HOME}")
endif()

# The terminal front-end killed in tmux, then the work recovered.
find_program(KALVOSET_TMUX tmux)
if(KALVOSET_TMUX AND TARGET kalvoset)
  # The full-disk case arms the fault seam from the environment: builds made for tests only.
  set(KALVOSET_RECOVERY_TMUX_CASES hup term term_scroll kill)
  if(KALVOSET_TEST_HOOKS)
    list(APPEND KALVOSET_RECOVERY_TMUX_CASES full)
  endif()
  foreach(case ${KALVOSET_RECOVERY_TMUX_CASES})
    add_test(NAME recovery.tmux.${case}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/recovery_tmux_test.sh
                     $<TARGET_FILE:kalvoset> ${case})
    set_tests_properties(recovery.tmux.${case} PROPERTIES TIMEOUT 60 LABELS terminal)
  endforeach()
endif()
