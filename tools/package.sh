#!/usr/bin/env bash
# Builds the Debian package in OUT (build-package): the source as it is in the work tree (the
# tracked files and the new ones git does not ignore) is copied to OUT/src and built there with
# dpkg-buildpackage, so that the checkout itself stays clean. Leaves OUT/quazzles_VERSION_ARCH.deb,
# the libretro core's OUT/libretro-quazzles_VERSION_ARCH.deb and the screenshots the game took of
# itself in OUT/screenshots.
#   tools/package.sh [OUT] [ARCH]
# ARCH (arm64, armhf, ...) cross-builds the packages for that machine with Debian's cross
# toolchain and the libraries of that architecture (tools/install-deps.sh cross-ARCH).
# QZ_CORE_DIR: the cores built in a Debian 11 root (tools/bullseye.sh), ARCH/quazzles_libretro.so,
# which libretro-quazzles then carries instead of the build's own (where that root could not be
# made, the folder says why in its file "skipped", and the build's own core is carried).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-build-package}" && cd "${1:-build-package}" && pwd)
jobs=${JOBS:-$(nproc)}

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
build=$(dpkg-architecture -qDEB_BUILD_ARCH)
arch=${2:-$build}
cross=()
[ "$arch" = "$build" ] || cross=(--host-arch="$arch" --build-profiles=cross,nocheck)
deb="$out/quazzles_${version}_${arch}.deb"
coredeb="$out/libretro-quazzles_${version}_${arch}.deb"

core_dir=${QZ_CORE_DIR:-}
if [ -n "$core_dir" ] && [ -f "$core_dir/skipped" ]; then
  echo "package.sh: no Debian 11 core ($(cat "$core_dir/skipped")): the package carries this build's"
  core_dir=
elif [ -n "$core_dir" ]; then
  [ -f "$core_dir/$arch/quazzles_libretro.so" ] ||
    { echo "package.sh: QZ_CORE_DIR: no $core_dir/$arch/quazzles_libretro.so" >&2; exit 1; }
  core_dir=$(cd "$core_dir" && pwd)
fi

rm -rf "$out/src" "$out/screenshots" "$out"/quazzles_* "$out"/libretro-quazzles_* "$out/build.log"
mkdir -p "$out/src"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z --cached --others --exclude-standard --deduplicate |
     while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     tar --null -T - -cf -) | tar -xf - -C "$out/src"
else
  tar -C "$top" --exclude='./build*' --exclude='./out' -cf - . | tar -xf - -C "$out/src"
fi

echo "building $deb (log: $out/build.log)"
if ! (cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$jobs nocheck" QZ_CORE_DIR="$core_dir" \
        dpkg-buildpackage -us -uc -b "${cross[@]}") > "$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }
[ -f "$coredeb" ] || { echo "package.sh: $coredeb was not made" >&2; exit 1; }
mkdir -p "$out/screenshots"
cp "$out"/src/obj-*/data/screenshots/*.png "$out/screenshots/"
echo "$deb"
echo "$coredeb"
