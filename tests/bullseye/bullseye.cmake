# The libretro core for systems as old as Debian 11 (glibc 2.31), built in a Debian 11 root kept
# under the build folder (tools/bullseye.sh) by the plain run of the tests, before the tests that
# check it and play it there. Elsewhere those tests skip.
set(QZ_BULLSEYE_DEFS QZ_BULLSEYE_ROOT="" QZ_BULLSEYE_OUT="" QZ_CORE_DEB="")
if(QZ_LIBRETRO AND QZ_PACKAGE_TESTS AND NOT QZ_SANITIZE)
  # The core's own sources, those of the tree relative to it and the generated ones as they are.
  get_target_property(qz_core_sources quazzles_libretro SOURCES)
  set(qz_bullseye_src)
  foreach(f ${qz_core_sources})
    string(FIND "${f}" "${CMAKE_BINARY_DIR}/" qz_in_build)
    if(NOT qz_in_build EQUAL 0)
      file(RELATIVE_PATH f ${CMAKE_SOURCE_DIR} ${f})
    endif()
    list(APPEND qz_bullseye_src ${f})
  endforeach()
  add_test(NAME bullseye.build
           COMMAND nice -n 10 ${CMAKE_SOURCE_DIR}/tools/bullseye.sh ${CMAKE_BINARY_DIR}/bullseye-amd64
                   ${CMAKE_BINARY_DIR}/bullseye ${PROJECT_VERSION} ${qz_bullseye_src})
  set_tests_properties(bullseye.build PROPERTIES FIXTURES_SETUP bullseye TIMEOUT 1800)
  # The packages carry these cores: the package's tests check those, and the root installs it.
  foreach(t package.build cross.build.arm64 cross.build.armhf)
    if(TEST ${t})
      set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED bullseye
                           ENVIRONMENT QZ_CORE_DIR=${CMAKE_BINARY_DIR}/bullseye)
    endif()
  endforeach()
  # (A test discovered in a test program takes one fixture: the package's here, which comes
  # after the cores.)
  if(TEST package.build)
    set_tests_properties(package.build PROPERTIES FIXTURES_SETUP "deb;bullseye_deb")
  endif()
  set(QZ_TEST_PROPERTIES_bullseye FIXTURES_REQUIRED bullseye_deb)
  set(QZ_BULLSEYE_DEFS QZ_BULLSEYE_ROOT="${CMAKE_BINARY_DIR}/bullseye-amd64"
                       QZ_BULLSEYE_OUT="${CMAKE_BINARY_DIR}/bullseye" QZ_CORE_DEB="${QZ_CORE_DEB}")
endif()
