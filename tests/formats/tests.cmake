# kalvoset convert checked against Debian's font tools (kbd, bdf2psf) and console fonts
# (console-setup-linux); a case whose tool is missing is skipped and says why.
if(TARGET kalvoset)
  foreach(case roundtrip kbd bdf2psf console_font)
    add_test(NAME formats.debian.${case}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/debian_tools_test.sh $<TARGET_FILE:kalvoset> ${case})
    set_tests_properties(formats.debian.${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                         LABELS formats)
  endforeach()
endif()
