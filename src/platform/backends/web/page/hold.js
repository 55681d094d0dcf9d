// The page held: while it is hidden the game's clock stands still and nothing sounds; shown
// again, it stays held until the first key or touch ("press a key to go on"), which goes on
// from exactly where it stood and reaches nothing else. Whatever else holds the page until a
// key (a game taken up again) holds it here the same way.
import { clock, stopclock, goon, onstop } from './run.js';
import { shownotice, noticetext } from './messages.js';
import { silence } from './speaker.js';

let waiting = false;   // held, and shown: the first key or touch goes on
let before = '';       // the notice the hold covers, shown again once it goes on

onstop.push(silence);

// The page is held until a key (the clock standing still from now), saying so.
export function holduntilkey() {
  if (!waiting) before = noticetext();
  stopclock();
  waiting = true;
  shownotice('press a key to go on');
}

// A key, touch or button: true when it only ends the hold (and goes to nothing else).
export function takenbyhold() {
  if (clock.stoppedat === null) return false;
  if (!waiting) return true;  // hidden: nothing is taken
  waiting = false;
  shownotice(before);
  goon();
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
