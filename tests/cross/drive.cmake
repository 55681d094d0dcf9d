# The tests' own libretro frontend built for each ARM machine with its cross compiler, to drive
# the core of that machine's package under qemu; and this build's frontend and core, which the
# ARM ones must match.
set(qz_drives)
foreach(arch ${QZ_CROSS_ARCHS})
  execute_process(COMMAND dpkg-architecture -a${arch} -qDEB_HOST_GNU_TYPE
                  OUTPUT_VARIABLE qz_triplet OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  set(qz_drive ${CMAKE_BINARY_DIR}/cross-drive/${arch}/retro_drive)
  add_custom_command(
    OUTPUT ${qz_drive}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/cross-drive/${arch}
    COMMAND ${qz_triplet}-g++ -std=c++20 -O2 -Wall -Wextra -Wno-psabi -I${QZ_LIBRETRO_INCLUDE}
            -o ${qz_drive} ${CMAKE_SOURCE_DIR}/tests/libretro/drive/retro_drive.cpp -ldl
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/libretro/drive/retro_drive.cpp
    COMMENT "Building the libretro test frontend for ${arch}")
  list(APPEND qz_drives ${qz_drive})
endforeach()
add_custom_target(qz_cross_drives DEPENDS ${qz_drives})
add_dependencies(test_cross qz_cross_drives retro_drive quazzles_libretro)
target_compile_definitions(test_cross PRIVATE
  QZ_CROSS_DRIVES="${CMAKE_BINARY_DIR}/cross-drive" QZ_RETRO_DRIVE="$<TARGET_FILE:retro_drive>"
  QZ_CORE="$<TARGET_FILE:quazzles_libretro>")
