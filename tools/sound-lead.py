#!/usr/bin/env python3
"""How long after the game asks for a sound it reaches the sink, in the window on a private
sound server: a busy game (a shot every third frame) under a private Xvfb, four busy loops
beside it, the sink's monitor recorded. Each tone that starts after a silence in the trace is
found in the recording, on the same clock: the game's clock starts when it creates its sound
thread (a small shim preloaded into the game tells when), and the recording's samples are put
on the real clock by when they arrive (the earliest arrivals bound it, their drift fitted).
A measurement, never a test: it fails only when it cannot measure.

    tools/sound-lead.py [--server pulseaudio|pipewire|pipewire-pulse] [--runs N]
                        [--frames N] [--busy N] [--env NAME=VALUE ...] [BINARY]

pulseaudio: PulseAudio with a null sink, the game through SDL's pulseaudio driver;
pipewire: PipeWire with WirePlumber and a null sink, through SDL's pipewire driver;
pipewire-pulse: the same server, through its Pulse server and SDL's pulseaudio driver.
Prints, for each run, the tones matched, the latency's median, least, greatest and spread,
and the server's underruns (PulseAudio) or xruns (PipeWire).
"""
import argparse
import bisect
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import json

RATE = 44100

SHIM = r'''
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
typedef int (*fn_t)(void *);
void *SDL_CreateThread(fn_t fn, const char *name, void *data) {
  static void *(*real)(fn_t, const char *, void *);
  static int told;
  if (!real) real = (void *(*)(fn_t, const char *, void *))dlsym(RTLD_NEXT, "SDL_CreateThread");
  if (!told && name && strcmp(name, "quazzles-sound") == 0) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const char *path = getenv("QZ_LEAD_STAMP");
    FILE *f = path ? fopen(path, "w") : NULL;
    if (f) { fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec); fclose(f); }
    told = 1;
  }
  return real(fn, name, data);
}
'''


def fail(msg):
    sys.exit('sound-lead: ' + msg)


class Run:
    def __init__(self, work, env):
        self.work, self.env, self.procs = work, env, []

    def start(self, name, argv, env=None, stdout=None):
        e = dict(self.env)
        e.update(env or {})
        err = open(os.path.join(self.work, name + '.err'), 'wb')
        p = subprocess.Popen(argv, env=e, stdout=stdout or err, stderr=err,
                             stdin=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def waitfile(self, path, what):
        for _ in range(300):
            if os.path.exists(path):
                return
            time.sleep(0.02)
        fail(what + ' did not start')

    def client(self, cmd):
        return subprocess.run(cmd, env=self.env, capture_output=True, text=True).stdout

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def servers(run, kind):
    w = run.work
    if kind == 'pulseaudio':
        run.start('pulseaudio', ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1',
                                 '--use-pid-file=no', '--realtime=no', '--high-priority=no',
                                 '--log-level=debug', '--log-target=file:' + w + '/pulse.log',
                                 '-L', 'module-null-sink sink_name=null rate=44100',
                                 '-L', 'module-native-protocol-unix auth-anonymous=1 socket=' +
                                 w + '/pulse/native'])
        run.waitfile(w + '/pulse/native', 'PulseAudio')
        for _ in range(100):
            if 'Default Sink: null' in run.client(['pactl', 'info']):
                return 'null.monitor'
            time.sleep(0.05)
        fail('PulseAudio does not answer')
    run.start('pipewire', ['env', 'PIPEWIRE_DEBUG=3', 'pipewire'])
    run.waitfile(w + '/pipewire-0', 'PipeWire')
    run.start('wireplumber', ['wireplumber'])
    run.start('pipewire-pulse', ['env', 'PIPEWIRE_DEBUG=2,mod.protocol-pulse:4', 'pipewire-pulse'])
    run.waitfile(w + '/pulse/native', "PipeWire's Pulse server")
    sink = ("pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=qz-null "
            "media.class=Audio/Sink object.linger=1 audio.position=[FL FR] audio.rate=44100 }'")
    for _ in range(100):
        run.client(['sh', '-c', sink])
        if 'qz-null' in run.client(['pw-cli', 'ls', 'Node']):
            break
        time.sleep(0.1)
    else:
        fail('PipeWire took no sink')
    for _ in range(100):
        if 'Default Sink: qz-null' in run.client(['pactl', 'info']):
            return 'qz-null.monitor'
        time.sleep(0.05)
    fail('the null sink did not become the default')


def xserver(run):
    r, wfd = os.pipe()
    p = subprocess.Popen(['Xvfb', '-displayfd', str(wfd), '-screen', '0', '800x600x24',
                          '-nolisten', 'tcp'], pass_fds=(wfd,), stderr=subprocess.DEVNULL)
    run.procs.insert(0, p)
    os.close(wfd)
    num = b''
    while not num.endswith(b'\n'):
        c = os.read(r, 16)
        if not c:
            fail('Xvfb did not start')
        num += c
    os.close(r)
    return ':' + num.decode().strip()


def busykeys(frames):
    keys = ['1 p']
    for f in range(10, frames):
        if f % 3 == 1:
            keys.append('%d space' % f)
        if f % 20 == 12:
            keys.append('%d ,' % f)
    return '\n'.join(keys) + '\n'


def edges(raw):
    n = len(raw) // 2
    v = struct.unpack('<%dh' % n, raw[:2 * n])
    out, lastedge = [], -10
    for i in range(1, n):
        if abs(v[i] - v[i - 1]) > 2500:
            if i - lastedge > 2:
                out.append(i)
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


def placing(points):
    # The recording's start on the real clock, from its earliest arrivals: the least of
    # (arrival - samples/rate) over each second, and around a moment the least of its second
    # and the two beside it. (The sink's clock drifts from the real one by some hundred parts in
    # a million, under a millisecond over three seconds; a recorder that loses samples, as
    # PipeWire's may when its graph changes its cycle, moves the start for what comes after.)
    if not points:
        fail('nothing recorded')
    t0 = points[0][0]
    mins = {}
    for t, x in points:
        k = int((t - t0) / 1e9)
        mins[k] = min(mins.get(k, x), x)
    last = max(mins)

    def start(t):
        k = min(max(int((t - t0) / 1e9), 0), last)
        return min(mins[j] for j in (k - 1, k, k + 1) if j in mins)
    return start


def xruns(kind, work):
    if kind == 'pulseaudio':
        lines = open(os.path.join(work, 'pulse.log'), errors='replace').read().splitlines()
        n = 0
        for i, l in enumerate(lines):
            if 'Implicit underrun' in l and not any('Freeing input' in m for m in lines[i + 1:i + 40]):
                n += 1
        return n
    log = ''
    for f in ('pipewire.err', 'pipewire-pulse.err'):
        log += open(os.path.join(work, f), errors='replace').read()
    lines = log.splitlines()
    def readat(l):
        r = l.find('read:')
        return -1 if r < 0 else int(''.join(c for c in l[r + 5:].split()[0] if c.isdigit() or c == '-') or -1)
    last = -1
    for l in lines:
        if '] underrun read:' in l:
            last = readat(l)
    n = 0
    for l in lines:
        if 'qz-monitor' in l or 'parec' in l.lower():
            continue
        if 'too slow' in l or 'XRun!' in l or ('] underrun read:' in l and readat(l) < last):
            n += 1
    return n


def one(args, shim, kind):
    work = tempfile.mkdtemp(prefix='qz-lead-')
    os.makedirs(work + '/pulse')
    os.makedirs(work + '/home')
    env = dict(os.environ)
    env.update({'XDG_RUNTIME_DIR': work, 'PULSE_RUNTIME_PATH': work + '/pulse',
                'PULSE_SERVER': 'unix:' + work + '/pulse/native', 'HOME': work + '/home',
                'XDG_CONFIG_HOME': work + '/home',
                'DBUS_SESSION_BUS_ADDRESS': 'unix:path=' + work + '/bus'})
    run = Run(work, env)
    busy = []
    try:
        run.start('dbus', ['dbus-daemon', '--session', '--address=unix:path=' + work + '/bus',
                           '--nofork', '--nopidfile'])
        run.waitfile(work + '/bus', 'the session bus')
        monitor = servers(run, kind)
        display = xserver(run)
        # The monitor is read in 5 ms pieces. On PipeWire a recorder that asks for so short a
        # latency sets the whole graph's cycle, the game's stream with it: there it asks for
        # 25 ms, and still gets each of the graph's cycles as it ends. (PipeWire's own recorder
        # starts its count with a buffer of its own, which would put the recording early.)
        argv = ['parec', '--device=' + monitor, '--rate=44100', '--channels=1', '--format=s16le',
                '--latency-msec=%d' % (5 if kind == 'pulseaudio' else 25), '--raw']
        rec = run.start('recorder', argv, stdout=subprocess.PIPE)
        chunks, arrivals = [], []
        def reader():
            n = 0
            fd = rec.stdout.fileno()
            while True:
                b = os.read(fd, 65536)
                t = time.monotonic_ns()
                if not b:
                    return
                chunks.append(b)
                n += len(b)
                arrivals.append((t, t - (n // 2) * 1e9 / RATE))
        th = threading.Thread(target=reader, daemon=True)
        th.start()
        time.sleep(1)
        for _ in range(args.busy):
            busy.append(subprocess.Popen(['sh', '-c', 'while :; do :; done']))
        keys = os.path.join(work, 'k.keys')
        open(keys, 'w').write(busykeys(args.frames))
        genv = {'DISPLAY': display, 'WAYLAND_DISPLAY': '', 'SDL_VIDEODRIVER': '',
                'SDL_AUDIODRIVER': 'pipewire' if kind == 'pipewire' else 'pulseaudio',
                'LD_PRELOAD': shim, 'QZ_LEAD_STAMP': work + '/zero'}
        for e in args.env:
            k, _, v = e.partition('=')
            genv[k] = v
        game = run.start('game', [args.binary, '--keys', keys, '--frames', str(args.frames),
                                  '--trace', work + '/t.jsonl'], env=genv)
        if game.wait(120) != 0:
            fail('the game failed: ' + open(work + '/game.err').read()[:500])
        time.sleep(0.5)
        for b in busy:
            b.kill()
            b.wait()
        busy = []
        rec.terminate()
        th.join(5)
        raw = b''.join(chunks)
        zero = int(open(work + '/zero').read())
        start = placing(arrivals)
        at = edges(raw)
        # Each onset's candidates: every edge up to half a second after it was asked for. The
        # latency most of them share (to the millisecond) is the stream's; each onset is then
        # the first edge from 10 ms before that to 20 ms after (a tone played late as a long
        # sound before it is read slower).
        asks = [zero + o * 1e6 for o in onsets(work + '/t.jsonl')]
        def heardat(i):
            h = start(zero) + i * 1e9 / RATE
            return start(h) + i * 1e9 / RATE
        times = [heardat(i) for i in at]
        votes = {}
        for a in asks:
            for h in times[bisect.bisect_left(times, a):bisect.bisect_left(times, a + 5e8)]:
                k = round((h - a) / 1e6)
                votes[k] = votes.get(k, 0) + 1
        if not votes:
            return len(asks), [], xruns(kind, work)
        base = max(votes, key=lambda k: votes[k])
        lat = []
        for a in asks:
            k = bisect.bisect_left(times, a + (base - 10) * 1e6)
            if k < len(times) and times[k] < a + (base + 20) * 1e6:
                lat.append((times[k] - a) / 1e6)
        tones = len(onsets(work + '/t.jsonl'))
        bad = xruns(kind, work)
        return tones, lat, bad
    finally:
        for b in busy:
            b.kill()
        run.stop()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print('  kept', work)


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--server', default='pulseaudio',
                   choices=['pulseaudio', 'pipewire', 'pipewire-pulse'])
    p.add_argument('--runs', type=int, default=1)
    p.add_argument('--frames', type=int, default=300)
    p.add_argument('--busy', type=int, default=4)
    p.add_argument('--env', action='append', default=[])
    p.add_argument('--keep', action='store_true')
    p.add_argument('binary', nargs='?', default='build/quazzles')
    args = p.parse_args()
    if not os.access(args.binary, os.X_OK):
        fail('no program at %s (make build first)' % args.binary)
    for tool in ('Xvfb', 'parec', 'pactl', 'dbus-daemon', 'cc') + (
            ('pulseaudio',) if args.server == 'pulseaudio' else ('pipewire', 'wireplumber', 'pipewire-pulse', 'pw-cli')):
        if not shutil.which(tool):
            fail(tool + ' is not installed')
    d = tempfile.mkdtemp(prefix='qz-shim-')
    shim = d + '/stamp.so'
    open(d + '/stamp.c', 'w').write(SHIM)
    subprocess.run(['cc', '-shared', '-fPIC', '-O2', '-o', shim, d + '/stamp.c', '-ldl'], check=True)
    meds, devs = [], []
    try:
        for r in range(args.runs):
            tones, lat, bad = one(args, shim, args.server)
            if not lat:
                print('run %d: %d tones, none heard' % (r + 1, tones))
                continue
            med, dev = statistics.median(lat), statistics.pstdev(lat)
            meds.append(med)
            devs.append(dev)
            near = sum(1 for d in lat if d < min(lat) + 2) / len(lat)
            print('run %d: %d tones, %d heard; latency median %.1f ms, %.1f to %.1f, deviation '
                  '%.2f ms, %.0f %% within 2 ms of the least; %s %d'
                  % (r + 1, tones, len(lat), med, min(lat), max(lat), dev, 100 * near,
                     'underruns' if args.server == 'pulseaudio' else 'xruns', bad), flush=True)
    finally:
        shutil.rmtree(d, ignore_errors=True)
    if len(meds) > 1:
        print('%d runs: median latency %.1f to %.1f ms, deviation %.2f to %.2f ms'
              % (len(meds), min(meds), max(meds), min(devs), max(devs)))


main()
