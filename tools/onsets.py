#!/usr/bin/env python3
"""How evenly the window's sound follows its game: every tone that starts after a silence in
a trace, against the first edge of the speaker's square wave in a recording of the sink's
monitor (raw, mono, 16 bits, 44100 Hz) at the offset most of them share. Prints how many
matched, their offset's median (the latency up to the unknown start of the recording) and its
spread.

    parec --device=null.monitor --rate=44100 --channels=1 --format=s16le \
          --latency-msec=5 --raw > mon.raw &
    quazzles --keys busy.keys --frames 300 --trace t.jsonl; kill %1
    tools/onsets.py mon.raw t.jsonl
"""
import bisect
import collections
import json
import statistics
import struct
import sys


def edges(raw):
    n = len(raw) // 2
    v = struct.unpack('<%dh' % n, raw[:2 * n])
    out, lastedge = [], -10
    for i in range(1, n):
        if abs(v[i] - v[i - 1]) > 2500:
            if i - lastedge > 2:
                out.append(i / 44.1)
            lastedge = i
    return out


def onsets(trace):
    out, prev = [], 0
    for line in open(trace):
        for t, hz in json.loads(line).get('tones', []):
            if hz and not prev:
                out.append(t)
            prev = hz
    return out


def main():
    at = edges(open(sys.argv[1], 'rb').read())
    starts = onsets(sys.argv[2])
    shared = collections.Counter()
    for o in starts:
        for e in at[bisect.bisect_left(at, o - 3000):bisect.bisect_left(at, o + 3000)]:
            shared[round(e - o)] += 1
    base = max(shared, key=lambda k: shared[k])
    offsets = []
    for o in starts:
        k = bisect.bisect_left(at, o + base - 10)
        if k < len(at) and at[k] - o < base + 10:
            offsets.append(at[k] - o)
    mid = statistics.median(offsets)
    print('%d tones, %d matched; offset median %.1f ms, deviation %.2f ms, from %+.1f to %+.1f ms'
          % (len(starts), len(offsets), mid, statistics.pstdev(offsets), min(offsets) - mid,
             max(offsets) - mid))


main()
