#!/usr/bin/env bash
# How little the game asks of the machine in its window: under a private Xvfb it plays a key
# script at the default pace, then waits in the menu for a key, 20 s each, and reports the
# processor time used and the peak resident memory. A measurement, never a test: it fails only
# when it cannot measure.
#
#   tools/measure-window.sh [BINARY] [SECONDS]     (build/quazzles, 20)
set -euo pipefail

bin=${1:-build/quazzles}
secs=${2:-20}
settle=2  # start-up, before the measured stretch begins
[ -x "$bin" ] || { echo "measure-window: no program at $bin (make build first)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "measure-window: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "measure-window: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# Level-1 play for well past the measured stretch: a shot every twelfth frame, a turn now and
# then, and a life from the pause every 60 frames, so the game is still on when time is up.
frames=$(( (settle + secs + 5) * 1000 / 66 ))
{
  echo "1 p"
  for ((f = 2; f <= frames; f++)); do
    if ((f % 60 == 0)); then echo "$f p"; echo "$f+ m"
    elif ((f % 12 == 0)); then echo "$f space"
    elif ((f % 9 == 1)); then echo "$f ."
    fi
  done
} >"$work/play.keys"
: >"$work/menu.keys"  # no key at all: the menu waits

ticks=$(getconf CLK_TCK)
cputicks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peakkb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# measure NAME KEYS: prints "cpu-seconds percent peak-kB"
measure() {
  "$bin" --seed 1 --keys "$2" 2>"$work/$1.err" &
  local pid=$!
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || true
    echo "measure-window: the game did not stay up ($1): $(head -c 300 "$work/$1.err")" >&2
    return 1
  fi
  local c0 c1 peak
  c0=$(cputicks "$pid")
  sleep "$secs"
  c1=$(cputicks "$pid")
  peak=$(peakkb "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v d=$((c1 - c0)) -v t="$ticks" -v s="$secs" -v p="$peak" \
    'BEGIN { printf "%.2f %.2f %d\n", d / t, 100 * d / t / s, p }'
}

read -r playcpu playpct playpeak < <(measure play "$work/play.keys") || exit 1
read -r menucpu menupct menupeak < <(measure menu "$work/menu.keys") || exit 1
peak=$(( playpeak > menupeak ? playpeak : menupeak ))

echo "window under Xvfb ($DISPLAY), ${secs} s each after ${settle} s of start-up:"
echo "  playing at the default pace: ${playcpu} s of processor time = ${playpct} % of one core (target: at most 5 %)"
echo "  menu waiting for a key:      ${menucpu} s of processor time = ${menupct} % of one core (target: at most 1 %)"
echo "  peak resident memory:        $(( (peak + 512) / 1024 )) MB (${peak} kB; target: at most 64 MB)"
