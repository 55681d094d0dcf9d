// The speaker: the game's samples through Web Audio, played a fixed lead behind its clock.
import { state, run, waitsforkey, wakegame } from './run.js';
import { say, shownotice } from './messages.js';

const RATE = 44100;
const tap = window.quazzlesTap;  // a test's: every sample handed to the audio, and when

let audioctx = null, worklet = null, audiostarted = false;
let resuming = null;       // a gesture has asked the context to run: the promise of it
let idle = false;          // the game has let the audio stop while it waits for a key
let opened = false;        // a run has opened the page: a gesture may start the sound
let volume = 100;
let zero = 0, lead = 40;   // the game's clock: its 0 on the page's, and the audio's lead (ms)

// The context is made when a run opens; browsers let it play only after a gesture (unless
// the page is allowed to play at once), and the first key or touch resumes it.
function startaudio() {
  if (audioctx || volume <= 0) return;
  let ctx;
  try {
    ctx = audioctx = new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' });
  } catch (e) {
    say('quazzles: no sound (' + e.message + '): playing silent');
    volume = 0;
    return;
  }
  const runs = () => ctx.state === 'running' ? Promise.resolve() : new Promise((r) => {
    ctx.addEventListener('statechange', () => { if (ctx.state === 'running') r(); });
    setTimeout(r, 300);
  });
  // A key that came while the context was being made asked it to run: that is waited for,
  // however long a busy machine takes, since the gesture it came with is spent.
  const asked = () => resuming && resuming.catch(() => {});
  ctx.audioWorklet.addModule('speaker-worklet.js').then(runs).then(asked).then(() => {
    if (ctx.state !== 'running') {
      // The browser holds the sound back until a gesture; a context held back still costs
      // the browser its time, so it goes until the first key or touch makes another.
      if (audioctx === ctx) audioctx = null;
      ctx.close();
      return;
    }
    worklet = new AudioWorkletNode(ctx, 'speaker', { outputChannelCount: [1] });
    worklet.connect(ctx.destination);
    worklet.port.onmessage = (e) => { state.audio = e.data; };
    audiorunning();
  }).catch((e) => say('quazzles: no sound (' + e.message + '): playing silent'));
}
function audiorunning() {
  if (audiostarted) return;
  audiostarted = true;
  if (waitsforkey()) wakegame();  // the game may let it stop while it waits
  shownotice(run.restarter && run.restartonkey ? 'Press any key to play again' : '');
  // The context's clock starts a moment after it runs: anchor once it does.
  const again = () => { if (!anchor()) setTimeout(again, 20); };
  again();
  setInterval(anchor, 1000);
}

// A key, a touch or a controller's button: the sound may start now.
export function gesture() {
  if (!audioctx) { if (opened) startaudio(); }
  else if (audioctx.state !== 'running' && !idle) resuming = audioctx.resume();
}

// Where the game's sample k is played: at context frame k + offset, so that the worklet takes
// it `lead` ms after the game's clock read its time (and the device sounds it its own latency
// later). Measured again now and then, so that the audio's clock and the page's cannot drift
// apart.
function anchor() {
  if (!worklet || audioctx.state !== 'running') return false;
  const ts = audioctx.getOutputTimestamp();
  if (!ts.performanceTime) return false;
  const device = 1000 * ((audioctx.baseLatency || 0) + (audioctx.outputLatency || 0));
  const offset = Math.round(RATE * (ts.contextTime +
                                    (zero + lead + device - ts.performanceTime) / 1000));
  worklet.port.postMessage({ offset });
  return true;
}

// A run opens at `vol` per cent, its clock's 0 at `zeroms` on the page's, the audio `leadms`
// behind it.
export function openaudio(vol, zeroms, leadms) {
  opened = true;
  volume = vol;
  zero = zeroms;
  lead = leadms;
  if (worklet) { worklet.port.postMessage({ reset: true }); anchor(); }
  if (volume > 0) startaudio();
  if (volume > 0 && !audiostarted) shownotice('press any key');
}

export function audioready() { return audiostarted; }

// The game has waited long for a key: the audio stops until it goes on, so that a waiting
// game costs nothing.
export function audioidle(on) {
  idle = on;
  if (!audioctx || !audiostarted) return;
  if (on && audioctx.state === 'running') audioctx.suspend();
  if (!on && audioctx.state === 'suspended') audioctx.resume().then(anchor);
}

export function tone(t, hz) {
  if (tap) tap.tones.push([t, hz]);
}

// The game's samples from `first` on, as 16-bit integers.
export function audio(s, first) {
  const count = s.length;
  const f = new Float32Array(count);
  for (let i = 0; i < count; ++i) f[i] = s[i] / 32768;
  if (tap) tap.chunks.push({ first, samples: Int16Array.from(s) });
  if (worklet) worklet.port.postMessage({ first, samples: f }, [f.buffer]);
}
