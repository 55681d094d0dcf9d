# The build for Windows (configured with cmake/mingw-w64-x86_64.cmake): the libretro core alone,
# quazzles_libretro.dll, the same code as Linux's core but for the stack switch of its handover.
# It is linked statically (the C++ library, libgcc and winpthreads inside it), so that it needs
# nothing but Windows' own DLLs, and packed as players install a core by hand: a zip of the DLL
# beside its info file. The tests' own frontend is built as retro_drive.exe on request.
set(QZ_LIBRETRO_INCLUDE "/usr/include/libretro-common" CACHE PATH "Where libretro.h is")
if(NOT EXISTS ${QZ_LIBRETRO_INCLUDE}/libretro.h)
  message(FATAL_ERROR "${QZ_LIBRETRO_INCLUDE}/libretro.h: no libretro header (Debian's retroarch-dev)")
endif()
file(GLOB qz_game_src CONFIGURE_DEPENDS
  src/game/*.cpp src/ship/*.cpp src/bubbles/*.cpp src/magic/*.cpp src/alien/*.cpp src/frontend/*.cpp)
file(GLOB qz_libretro_src CONFIGURE_DEPENDS src/platform/backends/libretro/*.cpp)
set(qz_core_src ${QZ_PLATFORM_SRC})
# Neither the program's own run nor its backends' table is in a core; the run's files and
# signals are Windows' own (harness/windows/: the core has none).
list(FILTER qz_core_src EXCLUDE REGEX ".*/(harness/(run|png|ending|outfile)|backends/backends)\\.cpp$")
file(GLOB qz_windows_src CONFIGURE_DEPENDS src/platform/harness/windows/*.cpp)
list(APPEND qz_core_src ${qz_windows_src})
add_library(quazzles_libretro SHARED ${qz_core_src} ${qz_game_src} ${qz_libretro_src}
            ${QZ_GEN}/font_data.cpp ${QZ_GEN}/speaker_steps.cpp)
set_target_properties(quazzles_libretro PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(quazzles_libretro PRIVATE src ${QZ_LIBRETRO_INCLUDE})
target_compile_definitions(quazzles_libretro PRIVATE QZ_VERSION="${PROJECT_VERSION}")
# Only the entry points libretro.h marks for export are seen from outside; no import library.
target_link_options(quazzles_libretro PRIVATE -static -static-libgcc -static-libstdc++ -s
                    -Wl,--no-undefined)
set_target_properties(quazzles_libretro PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".dll.a")
configure_file(src/platform/backends/libretro/quazzles_libretro.info.in
               ${CMAKE_BINARY_DIR}/quazzles_libretro.info @ONLY)

find_program(QZ_ZIP zip REQUIRED)
set(qz_zip ${CMAKE_BINARY_DIR}/quazzles_libretro-${PROJECT_VERSION}-windows-x86_64.zip)
add_custom_command(
  OUTPUT ${qz_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${qz_zip}
  COMMAND ${QZ_ZIP} -q -j -X ${qz_zip} $<TARGET_FILE:quazzles_libretro>
          ${CMAKE_BINARY_DIR}/quazzles_libretro.info
  DEPENDS quazzles_libretro ${CMAKE_BINARY_DIR}/quazzles_libretro.info
  COMMENT "Packing the Windows core")
add_custom_target(quazzles_libretro_zip ALL DEPENDS ${qz_zip})

add_executable(retro_drive EXCLUDE_FROM_ALL tests/libretro/drive/retro_drive.cpp)
set_target_properties(retro_drive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(retro_drive PRIVATE ${QZ_LIBRETRO_INCLUDE})
target_link_options(retro_drive PRIVATE -static -static-libgcc -static-libstdc++)

# The handover's own test, from Debian's googletest source, for the fibres under Wine.
set(QZ_GTEST_SOURCE "/usr/src/googletest/googletest" CACHE PATH "googletest's source")
if(EXISTS ${QZ_GTEST_SOURCE}/src/gtest-all.cc)
  add_executable(test_handover EXCLUDE_FROM_ALL tests/libretro/test_handover.cpp
                 src/platform/backends/libretro/handover.cpp ${QZ_GTEST_SOURCE}/src/gtest-all.cc
                 ${QZ_GTEST_SOURCE}/src/gtest_main.cc)
  set_target_properties(test_handover PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(test_handover PRIVATE src ${QZ_GTEST_SOURCE}/include ${QZ_GTEST_SOURCE})
  target_link_options(test_handover PRIVATE -static -static-libgcc -static-libstdc++)
endif()
