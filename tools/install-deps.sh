#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing) needs,
# only those that are missing: apt-get as root, sudo apt-get otherwise.
set -euo pipefail
pkgs=(g++ cmake make pkg-config libsdl2-dev libpng-dev zlib1g-dev hershey-fonts-data
      console-setup-linux gzip)
if [ "${1:-}" = test ]; then
  pkgs+=(googletest libgtest-dev libbenchmark-dev xvfb xauth x11-apps xdotool)
fi
if [ "${1:-}" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
run=()
[ "$(id -u)" -eq 0 ] || run=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
