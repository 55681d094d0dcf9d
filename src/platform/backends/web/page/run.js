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
};

// The game sleeps until a key comes.
export function waitsforkey() {
  return !!(run.sleeper && run.sleeper.forkey);
}

export function wakegame() {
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
  const r = run.restarter;
  run.restarter = null;
  shownotice('');
  clearmessages();
  state.ended = false;
  r();
}
