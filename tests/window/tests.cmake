# The window front-end under SDL's offscreen video driver.
# SDL loads and unloads driver libraries of the system that keep memory to the end; the
# leak checker cannot tell those from ours here, so it is off for these two programs (the
# same editor code is leak-checked in the headless tests).
if(KALVOSET_WITH_SDL AND TARGET kalvoset_console)
  add_executable(kalvoset_window_tests ${CMAKE_CURRENT_LIST_DIR}/window_frontend_test.cpp)
  target_link_libraries(kalvoset_window_tests PRIVATE kalvoset_console PkgConfig::SDL2
    GTest::gtest GTest::gtest_main kalvoset_warnings)
  gtest_discover_tests(kalvoset_window_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_RENDER_DRIVER=software;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endif()

# The whole program in a window: closing the window ends it cleanly.
if(KALVOSET_WITH_SDL AND TARGET kalvoset_app)
  add_executable(kalvoset_window_run_tests ${CMAKE_CURRENT_LIST_DIR}/window_run_test.cpp)
  target_link_libraries(kalvoset_window_run_tests PRIVATE kalvoset_app PkgConfig::SDL2
    GTest::gtest GTest::gtest_main kalvoset_warnings)
  gtest_discover_tests(kalvoset_window_run_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_RENDER_DRIVER=software;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endif()
