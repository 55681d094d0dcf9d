# The core for Windows in the tests: built with mingw-w64 into windows/ (the test windows.build,
# which every test of it waits for), then run under Wine: the handover's own test, and the
# tests' frontend for Windows playing the drives this build's core plays (tests/windows). Where
# the compiler or Wine is missing those say why and skip.
find_program(QZ_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(QZ_WINE wine)
set(QZ_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
set(qz_windows_skip "")
if(NOT QZ_LIBRETRO)
  set(qz_windows_skip "this build has no libretro core to compare with (retroarch-dev)")
elseif(QZ_SANITIZE)
  set(qz_windows_skip "the plain build tests the Windows core, which the sanitizers see none of")
elseif(NOT QZ_MINGW_CXX OR NOT QZ_WINE)
  set(qz_windows_skip "no x86_64-w64-mingw32-g++-posix or no wine (tools/install-deps.sh windows)")
endif()
if(qz_windows_skip STREQUAL "")
  add_test(NAME windows.build
           COMMAND nice -n 10 ${CMAKE_SOURCE_DIR}/tests/windows/build.sh ${CMAKE_SOURCE_DIR} ${QZ_WINDOWS_BUILD})
  set_tests_properties(windows.build PROPERTIES FIXTURES_SETUP windows TIMEOUT 900)
  set(QZ_TEST_PROPERTIES_windows FIXTURES_REQUIRED windows)
  add_test(NAME windows.handover COMMAND wine ${QZ_WINDOWS_BUILD}/test_handover.exe)
  set_tests_properties(windows.handover PROPERTIES FIXTURES_REQUIRED windows TIMEOUT 120
    ENVIRONMENT "WINEPREFIX=${QZ_WINDOWS_BUILD}/wineprefix;WINEDEBUG=-all;DISPLAY=")
endif()
# The test program of tests/windows is made after this file is read.
set(qz_linux_drive "")
set(qz_linux_core "")
if(QZ_LIBRETRO)
  set(qz_linux_drive "$<TARGET_FILE:retro_drive>")
  set(qz_linux_core "$<TARGET_FILE:quazzles_libretro>")
  cmake_language(DEFER CALL add_dependencies test_windows retro_drive quazzles_libretro)
endif()
cmake_language(DEFER CALL target_compile_definitions test_windows PRIVATE
  "QZ_WINDOWS_BUILD=\"${QZ_WINDOWS_BUILD}\"" "QZ_WINDOWS_SKIP=\"${qz_windows_skip}\""
  "QZ_RETRO_DRIVE=\"${qz_linux_drive}\"" "QZ_CORE=\"${qz_linux_core}\""
  "QZ_CORE_INFO=\"${CMAKE_BINARY_DIR}/quazzles_libretro.info\"")
