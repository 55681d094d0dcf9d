// The page held: while it is hidden the game's clock stands still and nothing sounds; shown
// again, it stays held until the first key or touch ("press a key to go on"), which goes on
// from exactly where it stood and reaches nothing else. Whatever else holds the page until a
// key (a game taken up again) holds it here the same way.
import { clock, stopclock, goon, onstop } from './run.js';
import { shownotice, noticetext } from './messages.js';
import { silence, gesture } from './speaker.js';

let waiting = false;   // held, and shown: the first key or touch goes on
let before = '';       // the notice the hold covers, shown again once it goes on
let afresh = null;     // a kept game taken up: Esc starts afresh instead

onstop.push(silence);

// The page is held until a key (the clock standing still from now), saying so. With `startafresh`
// (a kept game taken up), Esc calls it instead of going on.
export function holduntilkey(startafresh) {
  if (!waiting) before = noticetext();
  if (startafresh) afresh = startafresh;
  stopclock();
  waiting = true;
  shownotice(afresh ? 'press a key to go on, Esc to start afresh' : 'press a key to go on');
}

// A key, touch or button (`key` as the game would have it): true when it only ends the hold
// (and goes to nothing else).
export function takenbyhold(key) {
  if (clock.stoppedat === null) return false;
  if (!waiting) return true;  // hidden: nothing is taken
  waiting = false;
  const startafresh = afresh;
  afresh = null;
  shownotice(before);
  goon();
  gesture();  // the key that goes on may start the sound, as a first key does
  if (startafresh && key === 'Escape') startafresh();
  return true;
}

function onvisibility() {
  if (document.hidden) {
    if (!waiting) before = noticetext();
    waiting = false;
    stopclock();
  } else if (clock.stoppedat !== null) {
    holduntilkey();
  }
}
document.addEventListener('visibilitychange', onvisibility);
if (document.hidden) onvisibility();
