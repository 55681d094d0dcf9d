#!/usr/bin/env bash
# Builds the libretro core for systems as old as Debian 11 (glibc 2.31: Raspberry Pi OS Bullseye,
# Ubuntu 20.04 and the handhelds built on them). Debian 12's compiler cannot: its own C++ and GCC
# libraries ask for the newer C library even when linked in. So the core is built in a Debian 11
# root made with debootstrap and kept between runs, with that release's g++ 10 and its cross
# compilers for arm64 and armhf, the C++ library linked in: each core then needs only libc, libm
# and libgcc_s. The root also gets the release's RetroArch, Xvfb and xdotool, to play the core
# there, and the tests' frontend is built in it for each machine.
#   tools/bullseye.sh ROOT OUT VERSION SOURCES...
# ROOT: the root, made when missing or unfinished; OUT: gets ARCH/quazzles_libretro.so and
# ARCH/retro_drive for amd64, arm64 and armhf; VERSION: the core's; SOURCES: the core's source
# files, relative to the top, and those the build generated (the fonts' data, ...) by their
# absolute paths.
# Where it cannot run (not root, not amd64, no mirror) it says why in OUT/skipped and exits 0.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 4 ] || { echo "usage: tools/bullseye.sh ROOT OUT VERSION SOURCES..." >&2; exit 2; }
root=$1 out=$2 version=$3
shift 3
jobs=${JOBS:-6}
mkdir -p "$out"
rm -f "$out/skipped"
skip() { echo "$*" > "$out/skipped"; echo "skipped: $*"; exit 0; }

[ "$(id -u)" = 0 ] || skip "debootstrap and chroot need root"
[ "$(dpkg --print-architecture)" = amd64 ] || skip "the Debian 11 root is made for amd64 machines"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (tools/install-deps.sh test)"

# The packages the root needs; the root is made again when this list changes.
packages="g++ g++-aarch64-linux-gnu g++-arm-linux-gnueabihf binutils"
packages+=" retroarch xvfb xauth xdotool dbus libgl1-mesa-dri"
ready="$root/.quazzles-ready"
if [ "$(cat "$ready" 2>/dev/null)" != "$packages" ]; then
  # Debian's mirror, as this machine's apt sources name it.
  mirror=$(grep -hoE '(URIs:|^deb)[[:space:]]+[^[:space:]]+/debian/?([[:space:]]|$)' \
             /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null |
           awk '{print $2}' | head -1 || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  rm -rf "$root"
  echo "making the Debian 11 root $root from $mirror"
  if ! debootstrap --variant=minbase --arch=amd64 bullseye "$root" "$mirror" > "$out/root.log" 2>&1; then
    tail -n 5 "$out/root.log"
    rm -rf "$root"
    skip "debootstrap could not make a Debian 11 root from $mirror (log: $out/root.log)"
  fi
  # shellcheck disable=SC2086
  if ! chroot "$root" sh -c "apt-get update && DEBIAN_FRONTEND=noninteractive \
         apt-get install -y --no-install-recommends $packages" >> "$out/root.log" 2>&1; then
    tail -n 20 "$out/root.log" >&2
    echo "bullseye.sh: the root's packages did not install; the log is $out/root.log" >&2
    exit 1
  fi
  chroot "$root" apt-get clean
  echo "$packages" > "$ready"
fi

# The source as it is, in the root, with the header the core and the frontend are built against.
work=/quazzles
rm -rf "${root:?}$work"
mkdir -p "$root$work/src/gen" "$root$work/include"
(cd "$top" && tar -cf - src tests/libretro/drive) | tar -xf - -C "$root$work/src"
cp /usr/include/libretro-common/libretro.h "$root$work/include/"
: > "$root$work/sources"
for f in "$@"; do
  case $f in
    /*) cp "$f" "$root$work/src/gen/"; echo "gen/$(basename "$f")" ;;
    *) echo "$f" ;;
  esac >> "$root$work/sources"
done

# gcc 10 has no std::bit_cast: the core's own is forced in. The C++ library is linked in, and
# only the core's entry points are seen from outside.
cat > "$root$work/build.sh" <<'EOF'
set -eu
cd /quazzles/src
compile() {
  "$cxx" -std=c++20 -O2 -g -DNDEBUG -fPIC -fvisibility=hidden -fvisibility-inlines-hidden \
    -Wall -Wextra $extra -Isrc -I/quazzles/include -DQZ_VERSION="\"$VERSION\"" \
    -include src/platform/core/compat.h -c "$1" -o "$2"
}
export -f compile
for arch in amd64 arm64 armhf; do
  case $arch in
    amd64) cxx=g++ extra= ;;
    arm64) cxx=aarch64-linux-gnu-g++ extra= ;;
    armhf) cxx=arm-linux-gnueabihf-g++ extra=-Wno-psabi ;;
  esac
  export cxx extra
  obj=../out/$arch/obj
  mkdir -p $obj
  while read -r f; do echo "$f $obj/$(echo "$f" | tr / _).o"; done < ../sources |
    xargs -P "$JOBS" -n 2 bash -c 'compile "$@"' _
  $cxx -shared -o ../out/$arch/quazzles_libretro.so $obj/*.o -static-libstdc++ -pthread \
    -Wl,--no-undefined -Wl,--as-needed \
    -Wl,--version-script=src/platform/backends/libretro/exports.map
  $cxx -std=c++20 -O2 -Wall -Wextra $extra -I/quazzles/include -o ../out/$arch/retro_drive \
    tests/libretro/drive/retro_drive.cpp -ldl
done
EOF
echo "building the cores in $root (log: $out/build.log)"
if ! chroot "$root" env JOBS="$jobs" VERSION="$version" bash "$work/build.sh" > "$out/build.log" 2>&1; then
  tail -n 30 "$out/build.log" >&2
  echo "bullseye.sh: the cores did not build; the whole log is $out/build.log" >&2
  exit 1
fi
for arch in amd64 arm64 armhf; do
  mkdir -p "$out/$arch"
  cp "$root$work/out/$arch/quazzles_libretro.so" "$root$work/out/$arch/retro_drive" "$out/$arch/"
done
echo "built $out/{amd64,arm64,armhf}/quazzles_libretro.so"
