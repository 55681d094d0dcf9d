#!/usr/bin/env bash
# Installs the Debian packages that building needs, and those of each mode given:
#   test     the tests, benchmarks, the window under Xvfb and the page in headless Chromium and
#            Firefox (with a private PulseAudio for Firefox's sound)
#   web      the web page: Debian's Emscripten (its optimiser runs under Node with node-acorn)
#   package  the Debian package and the checks of what it installs
#   fuzz     the fuzz targets (clang)
#   windows  the libretro core for Windows (mingw-w64's compiler with POSIX threads, zip) and
#            Wine, which runs the tests' frontend for Windows here
#   cross-arm64, cross-armhf  building for that ARM machine (Debian's cross toolchain and that
#            architecture's libraries, added to dpkg's architectures) and running it under qemu
#   cross    both of them
# only those that are missing: apt-get as root, sudo apt-get otherwise.
set -euo pipefail
foreign=()
pkgs=(g++ cmake make pkg-config libsdl2-dev libpng-dev zlib1g-dev hershey-fonts-data
      console-setup-linux gzip librsvg2-bin retroarch-dev)
for mode in "$@"; do
  case "$mode" in
    test)    pkgs+=(googletest libgtest-dev libbenchmark-dev xvfb xauth x11-apps xdotool chromium
                    firefox-esr webkit2gtk-driver retroarch libretro-core-info dbus-daemon
                    libgl1-mesa-dri)
             # the window against the sound and display servers of a desktop (the page's
             # tests in Firefox play into a PulseAudio of their own too)
             pkgs+=(pipewire pipewire-pulse wireplumber pulseaudio pulseaudio-utils weston)
             # npm may come with a Node.js of another source that has it built in
             command -v npm >/dev/null 2>&1 || pkgs+=(npm) ;;
    web)     pkgs+=(emscripten node-acorn) ;;
    package) pkgs+=(dpkg-dev debhelper fakeroot lintian appstream desktop-file-utils groff-base
                    man-db git)
             # the libretro cores built and played in a Debian 11 root (ARM ones under qemu)
             pkgs+=(debootstrap qemu-user-static) ;;
    fuzz)    pkgs+=(clang libclang-rt-14-dev) ;;
    windows) pkgs+=(g++-mingw-w64-x86-64-posix zip unzip wine wine64) ;;
    cross)   foreign+=(arm64 armhf) ;;
    cross-arm64|cross-armhf) foreign+=("${mode#cross-}") ;;
    *)       echo "install-deps.sh: unknown mode '$mode' (test, web, package, fuzz, windows, cross, cross-arm64, cross-armhf)" >&2
             exit 2 ;;
  esac
done
for a in "${foreign[@]}"; do
  pkgs+=(crossbuild-essential-"$a" libsdl2-dev:"$a" libpng-dev:"$a" zlib1g-dev:"$a"
         pkgconf:"$a" libstdc++6:"$a" qemu-user-static)  # these two run its programs here
done
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
run=()
[ "$(id -u)" -eq 0 ] || run=(sudo)
export DEBIAN_FRONTEND=noninteractive
for a in "${foreign[@]}"; do
  dpkg --print-foreign-architectures | grep -qx "$a" || "${run[@]}" dpkg --add-architecture "$a"
done
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
