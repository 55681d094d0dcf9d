#!/usr/bin/env bash
# Installs the Debian packages that building (with "web", the web page; with "test", testing)
# needs, only those that are missing: apt-get as root, sudo apt-get otherwise.
set -euo pipefail
pkgs=(g++ cmake make pkg-config libsdl2-dev libpng-dev zlib1g-dev hershey-fonts-data
      console-setup-linux gzip)
# The page: Debian's Emscripten (its optimiser runs under Node and needs node-acorn).
if [ "${1:-}" = web ] || [ "${1:-}" = test ]; then
  pkgs+=(emscripten node-acorn)
fi
# The tests drive the page in headless Chromium with puppeteer-core from npm.
if [ "${1:-}" = test ]; then
  pkgs+=(googletest libgtest-dev libbenchmark-dev xvfb xauth x11-apps chromium)
  # npm may come with a Node.js of another source that has it built in.
  command -v npm >/dev/null 2>&1 || pkgs+=(npm)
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
