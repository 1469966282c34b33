# The layout check CI runs (.ci/run): it fails on an unformatted source.
find_program(KALVOSET_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(KALVOSET_CLANG_FORMAT)
  add_test(NAME style.check_format
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_format_test.sh ${PROJECT_SOURCE_DIR})
endif()
