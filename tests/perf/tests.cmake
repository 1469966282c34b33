# Figures that do not depend on the machine's speed, gated against their targets: bytes the
# terminal front-end writes per key (the real program in a pseudo-terminal) and the peak
# memory of a whole session. Timings are measured by the benchmarks (bench/), never here.
if(TARGET kalvoset AND TARGET kalvoset_app)
  add_executable(kalvoset_perf_tests ${CMAKE_CURRENT_LIST_DIR}/perf_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/program_start_test.cpp)
  target_include_directories(kalvoset_perf_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(kalvoset_perf_tests PRIVATE kalvoset_app GTest::gtest
                        GTest::gtest_main kalvoset_warnings)
  target_compile_definitions(kalvoset_perf_tests PRIVATE
                             KALVOSET_PROGRAM="$<TARGET_FILE:kalvoset>")
  add_dependencies(kalvoset_perf_tests kalvoset)
  set(_perf_filter)
  if(KALVOSET_SANITIZE OR KALVOSET_FUZZ)
    # The sanitizers' shadow memory says nothing about the program's own peak, and their
    # run-times come as shared libraries with the C++ one.
    set(_perf_filter TEST_FILTER "-PeakMemory.*:ProgramStart.NeedsOnlyTheCLibrary")
  elseif(NOT KALVOSET_STATIC_CXX_RUNTIME)
    set(_perf_filter TEST_FILTER "-ProgramStart.NeedsOnlyTheCLibrary")
  endif()
  gtest_discover_tests(kalvoset_perf_tests DISCOVERY_TIMEOUT 60 ${_perf_filter}
                       PROPERTIES ENVIRONMENT "TZ=UTC" LABELS perf TIMEOUT 120)
endif()
