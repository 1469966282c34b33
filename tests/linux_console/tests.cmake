# The Linux console front-end on a real Linux kernel in QEMU (label qemu). A machine without
# qemu-system-x86, busybox-static, cpio, kbd or console-setup fails these tests; the setup
# command installs them. A case skips where the guest's kernel lacks what it needs (the fbcon
# cases: the framebuffer console on a VESA framebuffer, built in). Not in sanitizer or fuzzer
# builds (the guest runs the plain binary).
if(TARGET kalvoset AND NOT KALVOSET_SANITIZE AND NOT KALVOSET_FUZZ)
  add_executable(kalvoset_console_probe ${CMAKE_CURRENT_LIST_DIR}/console_probe.cpp)
  target_link_options(kalvoset_console_probe PRIVATE -static)
  target_link_libraries(kalvoset_console_probe PRIVATE kalvoset_warnings)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(qemu_dir ${CMAKE_BINARY_DIR}/qemu)
  add_test(NAME qemu.kernel COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/prepare_kernel.sh ${qemu_dir})
  set_tests_properties(qemu.kernel PROPERTIES FIXTURES_SETUP qemu_kernel TIMEOUT 300 LABELS qemu)
  foreach(case font dot_flip screens signals keytest rights vt_switch demo mouse mouse_ps2
                mouse_plug setfont_lat15 setfont_512 restore_512 fbcon_512
                fbcon_restore fbcon_drm_512 fbcon_large_font fbcon_too_small fbcon_exact_fit
                text_50_rows text_43_rows)
    add_test(NAME qemu.console.${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/qemu_test.py --case ${case}
                     --kalvoset $<TARGET_FILE:kalvoset> --probe $<TARGET_FILE:kalvoset_console_probe>
                     --kernel ${qemu_dir}/vmlinuz --work ${qemu_dir}/work)
    set_tests_properties(qemu.console.${case} PROPERTIES
                         FIXTURES_REQUIRED qemu_kernel TIMEOUT 240 LABELS qemu
                         SKIP_RETURN_CODE 77 FAIL_REGULAR_EXPRESSION "FAIL")
  endforeach()
endif()
