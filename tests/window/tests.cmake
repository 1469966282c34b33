# The window front-end under SDL's offscreen video driver.
# SDL loads and unloads driver libraries of the system that keep memory to the end; the
# leak checker cannot tell those from ours here, so it is off for these two programs (the
# same editor code is leak-checked in the headless tests). Each program is one CTest test,
# run through `cmake -E env` so that its environment reaches it whole.
set(kalvoset_window_env SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1)
if(KALVOSET_WITH_SDL)
  add_executable(kalvoset_window_tests ${CMAKE_CURRENT_LIST_DIR}/window_frontend_test.cpp)
  target_link_libraries(kalvoset_window_tests PRIVATE kalvoset_frontend_window PkgConfig::SDL2
    GTest::gtest GTest::gtest_main kalvoset_warnings)
  add_test(NAME window.frontend
    COMMAND ${CMAKE_COMMAND} -E env ${kalvoset_window_env} $<TARGET_FILE:kalvoset_window_tests>)
endif()

# The whole program in a window: closing the window ends it cleanly.
if(KALVOSET_WITH_SDL)
  add_executable(kalvoset_window_run_tests ${CMAKE_CURRENT_LIST_DIR}/window_run_test.cpp)
  target_link_libraries(kalvoset_window_run_tests PRIVATE kalvoset_app PkgConfig::SDL2
    GTest::gtest GTest::gtest_main kalvoset_warnings)
  add_test(NAME window.run
    COMMAND ${CMAKE_COMMAND} -E env ${kalvoset_window_env} $<TARGET_FILE:kalvoset_window_run_tests>)
endif()
