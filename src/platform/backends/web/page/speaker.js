// The speaker: the game's samples through Web Audio, played a fixed lead behind its clock.
import { state, run, clock, waitsforkey, wakegame } from './run.js';
import { shownotice } from './messages.js';

const RATE = 44100;
const tap = window.quazzlesTap;  // a test's: every sample handed to the audio, and when

let audioctx = null, audiostarted = false;
let nosound = false;       // the browser has no audio at all: the game plays silent
let asked = false;         // a gesture has asked the context that is being made to run
let askedat = 0;
let idle = false;          // the game has let the audio stop while it waits for a key
let silenced = false;      // the page is hidden: its clock stands, and nothing sounds
let opened = false;        // a run has opened the page: a gesture may start the sound
let volume = 100;
let zero = 0, lead = 40;   // the game's clock: its 0 on the page's, and the audio's lead (ms)
let asking = false;        // the notice asks for a key to start the sound

// A context that a gesture has asked to run and that does not within this long is told of: the
// notice says that a key brings the sound, and every gesture asks it again until it runs.
const STARTS_WITHIN = 1000;
// A context asked this long ago that still does not run is made afresh at the next gesture.
const MADE_AFRESH_AFTER = 3000;
// A context made before any gesture is held back by the browser's rule if it is not running
// this soon; it goes, and the first gesture makes another.
const HELD_BACK_AFTER = 300;
// A context the browser says may play at once, with no gesture yet, is left after this long.
const FIRST_START = 5000;

// The page's clock as the game's: the page's time less what it has stood still.
const gamezero = () => zero + clock.lost;

function nosoundnow(why) {
  nosound = true;
  volume = 0;
  console.warn('quazzles: no sound' + (why ? ' (' + why + ')' : ''));
  shownotice(run.restarter && run.restartonkey ? 'Press any key to play again' : 'no sound');
  if (!run.restarter) setTimeout(() => { if (!run.restarter) shownotice(''); }, 3000);
}
// The context has not run yet: a key brings the sound.
function asknow() {
  if (run.restarter || clock.stoppedat !== null) return;
  asking = true;
  shownotice('a key brings the sound');
}

// The context is made when a run opens; browsers let it play only after a gesture (unless
// the page is allowed to play at once), and the first key or touch resumes it. Nothing ever
// waits on it: the game plays on whether it starts or not, and every gesture asks it again.
function startaudio() {
  if (audioctx || volume <= 0 || nosound) return;
  let ctx;
  try {
    ctx = audioctx = new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' });
  } catch (e) {
    nosoundnow(e.message);
    return;
  }
  const madeat = performance.now();
  // Firefox tells whether the page may play at once; its first context then takes a second or
  // more to run, and nobody waits on it meanwhile.
  const allowed = !!navigator.getAutoplayPolicy &&
                  navigator.getAutoplayPolicy('audiocontext') === 'allowed';
  let told = false;
  const look = () => {
    if (audioctx !== ctx || audiostarted) return;
    if (ctx.state === 'running') { started(ctx); return; }
    if (ctx.state === 'closed') { audioctx = null; return; }
    const deadline = asked ? askedat + STARTS_WITHIN
                           : madeat + (allowed ? FIRST_START : HELD_BACK_AFTER);
    const left = deadline - performance.now();
    if (left > 0) { setTimeout(look, Math.min(50, left)); return; }
    if (asked) {
      // Asked and still not running: it is kept, and asked again at every gesture.
      if (!told) { told = true; asknow(); }
      setTimeout(look, 100);
      return;
    }
    // Held back until a gesture: a context held back still costs the browser its time, so it
    // goes until the first key or touch makes another.
    audioctx = null;
    ctx.close().catch(() => {});
    if (allowed) asknow();
  };
  ctx.addEventListener('statechange', look);
  if (asked && ctx.state !== 'running') ctx.resume().catch(() => {});
  look();
}
function started(ctx) {
  audiostarted = true;
  if (asking) {
    asking = false;
    shownotice('');
  }
  if (silenced) ctx.suspend();
  if (waitsforkey()) wakegame();  // the game may let it stop while it waits
  anchorsoon();
  setInterval(anchor, 250);
}

// A key, a touch or a controller's button: the notice goes, and the sound may start now. A
// context that does not run is asked again at every one, and made afresh if it has long been
// asked in vain.
export function gesture() {
  if (silenced) return;  // held: the key that goes on asks again once the clock runs
  if (asking) {
    asking = false;
    shownotice('');
  }
  if (nosound) return;
  if (audioctx && !audiostarted && asked && performance.now() - askedat > MADE_AFRESH_AFTER) {
    audioctx.close().catch(() => {});
    audioctx = null;
  }
  if (!audioctx) {
    if (!opened) return;
    asked = true;
    askedat = performance.now();
    startaudio();
  } else if (audioctx.state !== 'running' && !idle) {
    if (!asked) { asked = true; askedat = performance.now(); }
    audioctx.resume().catch(() => {});
  }
}

// The page is hidden (on) or shown again and going on (off): while hidden nothing sounds, and
// what was to play goes, since the game's clock stands still meanwhile.
export function silence(on) {
  silenced = on;
  if (on) {
    clearTimeout(flushtimer);
    flushtimer = 0;
    pending = null;
    for (const src of sources) src.stop();
    sources.clear();
    readings.length = 0;
    offset = target = playedto = soundto = null;
    if (audioctx && audioctx.state === 'running') audioctx.suspend();
  } else if (audioctx && audiostarted && !idle) {
    audioctx.resume().then(anchorsoon, () => {});
  }
}

// The context's clock starts a moment after it runs (or runs again), and the first stamp it
// then gives is an outlier, 3 to 8 ms off those that follow it in Chromium: the page anchors
// with the next one, which comes within 20 ms, and then looks again four times a second.
let firststamp = true;
function anchorsoon() {
  firststamp = true;
  const again = () => { if (!anchor()) setTimeout(again, 20); };
  again();
}

// Where the game's sample k is played: at context frame k + offset, so that the context plays
// it `lead` ms after the game's clock read its time (and the device sounds it its own latency
// later). Looked at again four times a second, so that the audio's clock and the page's cannot
// drift apart.
//
// The context's time stamp says which frame is heard at which moment of the page's clock, and
// moves in steps of some 10 to 20 ms: the middle of the readings of the last few seconds is
// taken. Chromium's holds to the sound within a few ms; it tells a base latency, and its sound
// came 6 to 8 ms before its stamp's word (measured against a recording of the sound,
// tests/web/figures.js), so there it is played that much later.
//
// Where no base latency is told (Firefox) the page asks for neither the stamp nor the output
// latency. Firefox's stamp is only its current time and the page's clock, both less that
// latency, which says no more than the two do; and the latency is fetched from the sound server
// while the audio's lock is held, which, as the audio wants that lock, can hang the whole tab
// for good (its thread and the sound server's each wait on the other). The page pairs the
// current time with its clock itself: that frame is being made now, and it is heard some 23 to
// 32 ms later (measured as above), so 27 ms later is taken, as the device's latency too.
//
// WebKitGTK tells a base latency, but its stamp's page time runs at twice the page's clock: a
// stamp whose two times are more than STAMP_OFF ms apart from the context's time and the
// page's now is no stamp, and the context's time is then paired with the page's clock as
// where none is told, for as long as that context plays.
const UNTOLD = 27;     // ms
const OVERTOLD = 7;    // ms
const STAMP_OFF = 100; // ms
const readings = [];   // [when, offset]
let stampsoff = null;  // the context whose stamps are not taken
function stamp() {
  if (!audioctx.baseLatency || stampsoff === audioctx) {
    const ct = audioctx.currentTime;
    return ct ? { contextTime: ct, performanceTime: performance.now() + UNTOLD, device: UNTOLD } : null;
  }
  const ts = audioctx.getOutputTimestamp();
  if (!ts.performanceTime || !ts.contextTime) return null;
  const apart = (ts.performanceTime - performance.now()) - 1000 * (ts.contextTime - audioctx.currentTime);
  if (Math.abs(apart) > STAMP_OFF) {
    stampsoff = audioctx;
    readings.length = 0;
    offset = target = null;  // placed again from the next reading
    return stamp();
  }
  const device = 1000 * (audioctx.baseLatency + (audioctx.outputLatency || 0));
  return { contextTime: ts.contextTime, performanceTime: ts.performanceTime - OVERTOLD, device };
}
function anchor() {
  if (!audiostarted || silenced || audioctx.state !== 'running') return false;
  const ts = stamp();
  if (!ts) return false;
  if (firststamp) {
    firststamp = false;
    return false;
  }
  const t = performance.now();
  readings.push([t, RATE * (ts.contextTime + (gamezero() + lead + ts.device - ts.performanceTime) / 1000)]);
  while (readings[0][0] < t - 4000) readings.shift();
  const sorted = readings.map(([, o]) => o).sort((x, y) => x - y);
  target = Math.round(sorted[sorted.length >> 1]);
  if (offset === null) offset = target;
  if (tap) tap.device = ts.device;
  return true;
}

// A run opens at `vol` per cent, its clock's 0 at `zeroms` on the page's, the audio `leadms`
// behind it.
export function openaudio(vol, zeroms, leadms) {
  opened = true;
  volume = nosound ? 0 : vol;
  zero = zeroms;
  lead = leadms;
  if (tap) Object.assign(tap, { zero, lead });
  readings.length = 0;
  pending = null;
  for (const src of sources) src.stop();
  sources.clear();
  offset = target = playedto = soundto = null;
  Object.assign(played, { late: 0, missing: 0, played: 0 });
  state.audio = null;
  if (audiostarted) anchor();
  if (volume > 0) startaudio();
  if (volume > 0 && !audiostarted && !asked) {
    asking = true;
    shownotice('press any key');
  } else if (volume > 0 && !audiostarted && asked) {
    asknow();
  }
}

export function audioready() { return audiostarted; }

// The game has waited long for a key: the audio stops until it goes on, so that a waiting
// game costs nothing.
export function audioidle(on) {
  idle = on;
  if (!audioctx || !audiostarted) return;
  if (on && audioctx.state === 'running') audioctx.suspend();
  if (!on && !silenced && audioctx.state === 'suspended') {
    readings.length = 0;  // its clock has stood still meanwhile
    audioctx.resume().then(anchorsoon, () => {});
  }
}

export function tone(t, hz) {
  if (tap) tap.tones.push([t, hz]);
}

// The game's samples from `first` on, as 16-bit integers. Held until the first is due within
// MARGIN ms, so that there are fewer and larger pieces; each piece with any sound in it is
// given to the context to play at its frame, and silence costs nothing at all.
const MARGIN = 25;
let pending = null;   // {first, parts: [Float32Array], count}
let flushtimer = 0;
export function audio(s, first) {
  const count = s.length;
  const f = new Float32Array(count);
  let sound = false;
  for (let i = 0; i < count; ++i) if ((f[i] = s[i] / 32768) !== 0) sound = true;
  if (tap) tap.chunks.push({ first, samples: Int16Array.from(s) });
  if (!audiostarted || silenced) return;
  if (pending && pending.first + pending.count !== first) flush();
  if (!pending) pending = { first, parts: [], count: 0, sound: false };
  pending.parts.push(f);
  pending.count += count;
  pending.sound ||= sound;
  const due = gamezero() + lead + pending.first * 1000 / RATE - MARGIN - performance.now();
  if (due <= 0) flush();
  else if (!flushtimer) flushtimer = setTimeout(flush, due);
}
function flush() {
  clearTimeout(flushtimer);
  flushtimer = 0;
  const p = pending;
  pending = null;
  if (!p || !audiostarted || silenced || offset === null) return;
  if (!p.sound) {
    if (playedto !== null && p.first > playedto) played.missing += p.first - playedto;
    playedto = Math.max(playedto ?? 0, p.first + p.count);
    return;
  }
  const f = p.parts.length === 1 ? p.parts[0] : new Float32Array(p.count);
  if (p.parts.length > 1) {
    let at = 0;
    for (const part of p.parts) { f.set(part, at); at += part.length; }
  }
  play(p.first, f);
}

// Sample k of the game is played at the context's frame k + offset. The offset follows the
// page's measure of it: at once after a silence; during a sound, once it is more than 8 samples
// off, by a sample in every 128, each one played twice or left out, which no ear hears.
let offset = null, target = null;
let playedto = null;           // the game's sample after the last piece
let soundto = null;            // the game's sample after the last piece given to the context
const sources = new Set();     // what is still to play
const played = { late: 0, missing: 0, played: 0 };  // told to the tests as quazzles.audio
function play(first, f) {
  let skip = 0;
  if (playedto !== null && first > playedto) played.missing += first - playedto;
  if (playedto !== null && first < playedto) skip = Math.min(f.length, playedto - first);
  let at = first + offset;     // the context's frame of f[0]
  if (first === soundto && Math.abs(target - offset) <= RATE / 20) {
    const most = f.length >> 7;
    const step = Math.abs(target - offset) > 8 ? Math.max(-most, Math.min(most, target - offset)) : 0;
    f = stretched(f, step);
    offset += step;
  } else {
    offset = target;
    at = first + offset;
  }
  // Samples whose time has gone are left out, and counted late.
  const now = Math.ceil(audioctx.currentTime * RATE) + 128;
  const late = Math.min(f.length, Math.max(0, now - at));
  if (late > skip) { played.late += late - skip; skip = late; }
  playedto = soundto = first + f.length - (f.stretch || 0);
  for (let i = skip; i < f.length; ++i) if (f[i] !== 0) played.played += 1;
  state.audio = { ...played };
  if (skip >= f.length) return;
  const buffer = audioctx.createBuffer(1, f.length, RATE);
  buffer.copyToChannel(f, 0);
  const src = audioctx.createBufferSource();
  src.buffer = buffer;
  src.connect(audioctx.destination);
  src.onended = () => sources.delete(src);
  src.start((at + skip) / RATE, skip / RATE);
  sources.add(src);
}
// The piece with `step` samples more (the last of every 128 played twice) or fewer (left out).
function stretched(f, step) {
  if (!step) return f;
  const out = new Float32Array(f.length + step);
  let j = 0, done = 0;
  for (let i = 0; i < f.length; ++i) {
    const mark = i % 128 === 127 && done < Math.abs(step);
    if (mark && step < 0) { ++done; continue; }
    out[j++] = f[i];
    if (mark && step > 0) { ++done; out[j++] = f[i]; }
  }
  out.stretch = step;
  return out;
}
