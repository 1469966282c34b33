# Fuzzing: the harnesses are replayed on their seed corpora and regression cases by an ordinary
# test; with KALVOSET_FUZZ=ON (clang) the libFuzzer targets are built too, and CTest runs each
# for a bounded time (label "fuzz").
if(TARGET kalvoset_app)
  set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
  add_library(kalvoset_fuzz_harness STATIC ${fuzz_dir}/harness.cpp)
  target_link_libraries(kalvoset_fuzz_harness PUBLIC kalvoset_app PRIVATE kalvoset_warnings)

  add_executable(kalvoset_fuzz_replay_tests ${fuzz_dir}/replay_test.cpp)
  target_link_libraries(kalvoset_fuzz_replay_tests PRIVATE kalvoset_fuzz_harness GTest::gtest
                        GTest::gtest_main kalvoset_warnings)
  target_compile_definitions(kalvoset_fuzz_replay_tests PRIVATE KALVOSET_FUZZ_DIR="${fuzz_dir}")
  gtest_discover_tests(kalvoset_fuzz_replay_tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "TZ=UTC")

  if(KALVOSET_FUZZ)
    set(KALVOSET_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzzer runs under CTest")
    foreach(name program loaders roundtrip)
      add_executable(kalvoset_fuzz_${name} ${fuzz_dir}/fuzz_${name}.cpp)
      target_link_libraries(kalvoset_fuzz_${name} PRIVATE kalvoset_fuzz_harness kalvoset_warnings)
      target_link_options(kalvoset_fuzz_${name} PRIVATE -fsanitize=fuzzer)
      # New inputs go to a scratch folder in the build; the seed corpus is only read.
      set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-${name})
      file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts)
      # The round trip starts from the loaders' seeds (fonts of every format).
      set(seeds ${name})
      if(name STREQUAL "program")
        set(max_len 302)
      elseif(name STREQUAL "roundtrip")
        set(max_len 10000)
        set(seeds loaders)
      else()
        set(max_len 10000)
      endif()
      add_test(NAME fuzz.${name}
               COMMAND kalvoset_fuzz_${name} -max_total_time=${KALVOSET_FUZZ_SECONDS}
                       -max_len=${max_len} -len_control=0 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1
                       -artifact_prefix=${work}/artifacts/ ${work}/corpus
                       ${fuzz_dir}/corpus/${seeds})
      math(EXPR limit "${KALVOSET_FUZZ_SECONDS} + 120")
      set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz
                           ENVIRONMENT "TZ=UTC;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endforeach()
  endif()
endif()
