// What the page and the game share while a run goes on: the game's wait for the page, the wait
// to play again after a run, and how far the page is, for whoever looks (window.quazzles).
import { clearmessages, shownotice } from './messages.js';

// frame: passes of the frame loop begun; ended: the run is over (the game quit or the frame
// of ?frames has ended) and its last picture is on the canvas; waiting: the game waits for a
// key, its picture on the canvas; read: the keys the frames of the run have read, as
// [frame, code], the last thousand.
export const state = window.quazzles = { frame: 0, ended: false, waiting: false, read: [] };

export const run = {
  sleeper: null,         // the game's wait, while it sleeps: {wake, forkey, now, timer}
  restarter: null,       // the wait for a key to play again
  restartonkey: false,   // a key plays again (not after options that are wrong)
  restartasked: false,   // a recording was dropped: the game ends its run when it looks
  droppedwaits: false,   // a run has been ended for a dropped recording
  opened: false,         // the run that is going on has opened the page
  dropped: null,         // the path of a recording dropped onto the page: the next run replays it
  plain: false,          // the next run has no options: those of the last could not start it
  args: [],              // the options of the run that goes on
  keeping: false,        // its games are kept in the browser's storage (not a replay)
  takeup: null,          // the kept game it takes up, as its bytes, until it has them
};

// The game sleeps until a key comes.
export function waitsforkey() {
  return !!(run.sleeper && run.sleeper.forkey);
}

// The game's clock: the page's time less all the time the page has stood still (lost, in ms),
// and the moment it stopped, while it stands (null while it runs). While it stands the game is
// not woken; the wake it was owed is held until the clock goes on.
export const clock = { lost: 0, stoppedat: null, held: false };

// The page's time as the game's clock reads it.
export function pagenow() {
  return (clock.stoppedat ?? performance.now()) - clock.lost;
}

// The clock stands still, the game is woken no more, and each of `onstop` is told.
export const onstop = [];
export function stopclock() {
  if (clock.stoppedat !== null) return;
  clock.stoppedat = performance.now();
  for (const f of onstop) f(true);
}
// The clock goes on from where it stood; the game has the wake it was owed.
export function goon() {
  if (clock.stoppedat === null) return;
  clock.lost += performance.now() - clock.stoppedat;
  clock.stoppedat = null;
  for (const f of onstop) f(false);
  if (clock.held) {
    clock.held = false;
    if (run.sleeper) wakegame();
  }
}

export function wakegame() {
  if (clock.stoppedat !== null) {
    clock.held = true;
    return;
  }
  const s = run.sleeper;
  run.sleeper = null;
  clearTimeout(s.timer);
  s.wake();
}

// A key for the game that waits for one: it is woken once the browser's turn is over, not
// from inside the event, so that a burst of events is taken in one go, as many as fit.
const soon = new MessageChannel();
let waking = false;
soon.port1.onmessage = () => {
  waking = false;
  if (waitsforkey()) wakegame();
};
export function wakesoon() {
  if (waking || !waitsforkey()) return;
  waking = true;
  state.waiting = false;  // it has its key: it waits no more
  soon.port2.postMessage(0);
}

// A key (or touch, or controller) after a run: the next run starts.
export function restart() {
  if (clock.stoppedat !== null) return;
  const r = run.restarter;
  run.restarter = null;
  shownotice('');
  clearmessages();
  state.ended = false;
  r();
}
