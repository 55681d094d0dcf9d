// The page's side of the game: what the game (page.cpp) calls, all of it here, as the object
// qzpage. Everything the game waits on arrives in the other modules as an event and is handed
// over when the game next looks. Once all is in place the program itself is loaded.
import { state, run, clock, pagenow, wakegame, restart } from './run.js';
import { say, shownotice, messagesoff } from './messages.js';
import { readlink, argumentlist } from './query.js';
import { canvas, openpicture, present, endwhendrawn, wanttick } from './picture.js';
import { fit } from './layout.js';
import { keys, nextkey, dropkeys } from './keys.js';
import { setactionkeys, wantset } from './touch.js';
import { openaudio, audioready, audioidle, tone, audio } from './speaker.js';
import { padchanges } from './pads.js';
import './buttons.js';
import './drop.js';
import { holduntilkey } from './hold.js';
import { keptgame, forget } from './keep.js';
import './offline.js';

const enc = new TextEncoder();
let plained = false;  // a run has been started with the defaults since the last that opened
function writestring(s, ptr, len) {
  const b = enc.encode(s);
  const n = Math.min(b.length, len - 1);
  Module.HEAPU8.set(b.subarray(0, n), ptr);
  Module.HEAPU8[ptr + n] = 0;
}

// A wait of 0 ms: no timer's lower bound, only the browser's turn.
const channel = new MessageChannel();
channel.port1.onmessage = () => { if (run.sleeper && run.sleeper.now) wakegame(); };

window.qzpage = {
  // The game's clock, in ms: the page's, less the time it has stood still.
  now() {
    return pagenow();
  },
  arguments() {
    let args = [];
    run.keeping = false;
    run.takeup = null;
    if (run.plain) {
      run.plain = false;  // the run before could not start: this one has the defaults
    } else {
      const { pairs, refused } = link;
      for (const m of refused) say('quazzles: ' + m);
      if (refused.length) say('quazzles: the link is set aside: playing with the defaults');
      const write = (name, text) => Module.FS.writeFile(name, text);
      if (!refused.length) args = argumentlist(pairs, run.dropped, write);
      // A replay (a link's recording or one dropped onto the page) and a refused link leave a
      // kept game as it is; a link of the options it was played with takes it up, and a link
      // of others begins a game of its own, which is kept in its place.
      run.keeping = !refused.length && !run.dropped && !pairs.some(([name]) => name === 'keys');
      const kept = run.keeping && keptgame();
      if (kept && (!kept.args || kept.args.join('\0') === args.join('\0'))) run.takeup = kept.bytes;
    }
    run.dropped = null;
    run.args = args;
    return args.map((a) => a + '\0').join('');
  },
  keeps() {
    return run.keeping;
  },
  takeup(ptr, len) {
    const bytes = run.takeup;
    if (!bytes) return 0;
    if (!ptr) return bytes.length;
    Module.HEAPU8.set(bytes.subarray(0, len), ptr);
    run.takeup = null;
    return bytes.length;
  },
  takenup() {
    // Where it was, its clock standing still until a key; Esc starts afresh instead.
    holduntilkey(() => {
      forget();
      run.keeping = false;  // nothing of this run is kept any more
      run.restartasked = true;
      if (run.sleeper) wakegame();
    });
  },
  refusedkept(why, again) {
    say('quazzles: the kept game is set aside: ' + why);
    forget();
    if (again) run.droppedwaits = true;  // this run ends, and a fresh one begins at once
  },
  open(vol, zeroms, leadms) {
    run.opened = true;
    state.frame = 0;
    state.read = [];
    state.ended = state.waiting = false;
    openpicture();
    openaudio(vol, zeroms, leadms);
  },
  present(n) {
    present(n);
  },
  frame(n) {
    state.frame = n;
  },
  mode(m) {
    if (m === 1) messagesoff();
    wantset(['menu', 'play', 'pause'][m]);
  },
  actionkeys(codes) {
    setactionkeys(codes);
  },
  finish() {
    dropkeys();  // what was typed for this run goes with it
    padchanges.length = 0;
  },
  keyread(frame, code) {
    state.read.push([frame, code]);
    if (state.read.length > 1000) state.read.splice(0, state.read.length - 1000);
  },
  sleep(ms, forkey, wake) {
    run.sleeper = { wake, forkey, now: ms === 0, timer: 0 };
    if (forkey && (keys.length || padchanges.length)) { wakegame(); return; }
    if (forkey) wanttick();
    if (ms === 0) channel.port2.postMessage(0);
    else if (ms > 0) run.sleeper.timer = setTimeout(wakegame, ms);
  },
  nextpad(indexptr, pressedptr, xptr, stampptr) {
    const c = padchanges.shift();
    if (!c) return 0;
    Module.HEAP32[indexptr >> 2] = c.index;
    Module.HEAPF64[stampptr >> 3] = c.stamp - clock.lost;
    if (c.gone) return 2;
    Module.HEAP32[pressedptr >> 2] = c.mask;
    Module.HEAPF64[xptr >> 3] = c.x;
    return 1;
  },
  nextkey(keyptr, keylen, codeptr, codelen, stampptr) {
    const k = nextkey();
    if (!k) return 0;
    state.waiting = false;
    writestring(k.key, keyptr, keylen);
    writestring(k.code, codeptr, codelen);
    Module.HEAPF64[stampptr >> 3] = k.stamp - clock.lost;
    return k.flags;
  },
  restartasked() {
    const r = run.restartasked;
    if (r) run.droppedwaits = true;
    run.restartasked = false;
    return r;
  },
  audioready() { return audioready(); },
  audioidle(on) { audioidle(on); },
  tone(t, hz) { tone(t, hz); },
  audio(ptr, count, first) {
    audio(Module.HEAP16.subarray(ptr >> 1, (ptr >> 1) + count), first);
  },
  ended(status, wake) {
    // A game that has ended is kept no more; a replay's end leaves the kept game as it was,
    // and so do options that could not start a game.
    if (run.keeping && run.opened) forget();
    run.keeping = false;
    run.takeup = null;
    const started = run.opened;
    if (started) plained = false;
    run.opened = false;
    dropkeys();
    padchanges.length = 0;
    run.restarter = wake;
    run.restartonkey = started;
    if (run.restartasked || run.droppedwaits) {
      // the run was ended for a dropped recording: it plays now
      run.restartasked = run.droppedwaits = false;
      restart();
      return;
    }
    if (started) {
      endwhendrawn();  // ended once the last picture is on the canvas
      shownotice('Press any key to play again');
    } else if (!plained) {
      // The options were wrong: their message stays on the page, and the game plays with the
      // defaults, so that a link is never left a black page.
      plained = run.plain = true;
      run.restarter = null;
      wake();
    } else {
      state.ended = true;
    }
  },
};

// The program: what it prints goes to the console, what it says on standard error on the page
// too.
window.Module = {
  canvas,
  // The program's code is asked for with this build's tag, as the scripts are.
  locateFile(file, prefix) { return prefix + file + new URL(import.meta.url).search; },
  print(text) { console.log(text); },
  printErr(text) { console.warn(text); say(text); },
};
fit();
// The link is read once, before the program: a packed recording takes a moment to unpack.
const link = await readlink(location.search, location.hash);
const program = document.createElement('script');
program.src = 'quazzles.js';
document.body.appendChild(program);
