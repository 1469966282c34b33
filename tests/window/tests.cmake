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

# The program in its window on a virtual X display (Xvfb), driven by xdotool and read back
# from the X server; each test starts its own display.
if(KALVOSET_WITH_SDL)
  pkg_check_modules(X11 IMPORTED_TARGET x11)
  if(X11_FOUND)
    add_executable(kalvoset_window_x11_tests ${CMAKE_CURRENT_LIST_DIR}/window_x11_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/x11_client.cpp)
    target_link_libraries(kalvoset_window_x11_tests PRIVATE kalvoset_app PkgConfig::X11 PNG::PNG
      GTest::gtest GTest::gtest_main kalvoset_warnings)
    target_compile_definitions(kalvoset_window_x11_tests PRIVATE
      KALVOSET_PROGRAM="$<TARGET_FILE:kalvoset>")
    add_dependencies(kalvoset_window_x11_tests kalvoset)
    gtest_discover_tests(kalvoset_window_x11_tests DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "TZ=UTC;ASAN_OPTIONS=detect_leaks=0" TIMEOUT 120)
  endif()
endif()
