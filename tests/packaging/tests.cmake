# Installing like a Debian program: manual pages, desktop entry and icon, shell completion,
# the package itself, and the display font library as other programs build against it.
# The tools come with scripts/setup.sh; a test whose tool is missing is not added (and said so).
function(kalvoset_packaging_tools out)
  set(missing)
  foreach(tool ${ARGN})
    string(MAKE_C_IDENTIFIER "KALVOSET_TOOL_${tool}" var)
    find_program(${var} ${tool})
    if(NOT ${var})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    message(WARNING "packaging tests: ${missing} not found (scripts/setup.sh installs them)")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(TARGET kalvoset AND TARGET kalvoset_man)
  kalvoset_packaging_tools(have_man_tools mandoc groff man)
  if(have_man_tools)
    add_test(NAME packaging.man_pages
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/man_pages_test.sh ${PROJECT_BINARY_DIR}/man
                     $<TARGET_FILE:kalvoset> ${PROJECT_SOURCE_DIR}/fontlib/include/kalvoset/fontlib.h)
  endif()
endif()

# Needs the whole build installed, so it runs the install of this build tree. A sanitizer build's
# libraries need the sanitizer runtime in every program that links them: the plain build checks this.
if(TARGET kalvoset_font AND NOT KALVOSET_SANITIZE)
  kalvoset_packaging_tools(have_consumer_tools pkg-config)
  if(have_consumer_tools)
    add_test(NAME packaging.library_consumer
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/library_consumer_test.sh ${PROJECT_BINARY_DIR}
                     ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER} ${CMAKE_C_COMPILER}
                     "$<$<BOOL:${KALVOSET_SANITIZE}>:-fsanitize=address,undefined>")
    set_tests_properties(packaging.library_consumer PROPERTIES TIMEOUT 300)
  endif()
endif()

if(TARGET kalvoset AND TARGET kalvoset_icons)
  kalvoset_packaging_tools(have_desktop_tools desktop-file-validate python3)
  if(have_desktop_tools)
    add_test(NAME packaging.desktop_entry
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/desktop_entry_test.sh ${PROJECT_SOURCE_DIR}
                     ${PROJECT_BINARY_DIR} $<TARGET_FILE:kalvoset>)
  endif()
endif()

if(TARGET kalvoset)
  if(EXISTS /usr/share/bash-completion/bash_completion)
    add_test(NAME packaging.bash_completion
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/completion_test.sh
                     ${PROJECT_SOURCE_DIR}/completion/kalvoset $<TARGET_FILE:kalvoset>)
  else()
    message(WARNING "packaging tests: bash-completion not installed (scripts/setup.sh installs it)")
  endif()
endif()

# cpack on this build tree, lintian, and dpkg into a scratch root.
if(TARGET kalvoset)
  kalvoset_packaging_tools(have_deb_tools cpack dpkg-deb dpkg-shlibdeps lintian man desktop-file-validate)
  if(have_deb_tools AND EXISTS /usr/share/bash-completion/bash_completion)
    add_test(NAME packaging.deb_package
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_package_test.sh ${PROJECT_BINARY_DIR} $<TARGET_FILE:kalvoset>)
    # A sanitized build's library needs the sanitizers' run-time in the program that uses it.
    if(KALVOSET_SANITIZE)
      set(kalvoset_sanitizer_flags "-fsanitize=address,undefined")
    else()
      set(kalvoset_sanitizer_flags "")
    endif()
    set_tests_properties(packaging.deb_package PROPERTIES TIMEOUT 600
      ENVIRONMENT "KALVOSET_SANITIZER_FLAGS=${kalvoset_sanitizer_flags}")
  endif()
endif()

# Every example of the README and of the usage guide, read from them and run.
if(TARGET kalvoset)
  add_test(NAME packaging.documented_examples
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/examples_test.sh $<TARGET_FILE:kalvoset>
                   ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/usage.md)
endif()
