#!/bin/sh
# Builds the core for Windows, the tests' frontend for Windows and the handover's test with
# mingw-w64 into OUT, and makes Wine's prefix there (once; Wine runs them, with no display):
#   build.sh SOURCE OUT
set -eu
src=$1
out=$2
cmake -S "$src" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j"${JOBS:-2}" --target quazzles_libretro_zip retro_drive test_handover
WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
  wineboot -i
