# Runs the ROM font generator into a scratch file and compares it with the committed one.
execute_process(COMMAND ${PYTHON} ${SCRIPT} --src-dir ${SRC_DIR} --out ${OUT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen_rom_fonts.py failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${COMMITTED}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} differs from what scripts/gen_rom_fonts.py makes")
endif()
