// The touch buttons: the keys a player needs, typed as if from the keyboard, shown once the
// page is touched (or at once on a touch screen). The game says which set it wants: the menu's
// (the menu and its screens), a game's (the turns under the left thumb; fire, thrust, reverse
// and warp under the right), or the pause's (its helps, "p" and Escape). Each set has the same
// two panels, so the picture never moves when the set changes.
import { run, restart } from './run.js';
import { push } from './keys.js';
import { gesture } from './speaker.js';
import { fit } from './layout.js';
import { touchwording } from './messages.js';
import { takenbyhold } from './hold.js';

const touch = document.getElementById('touch');
const left = document.getElementById('touch-left');
const right = document.getElementById('touch-right');

// [set, panel, label, key, title, row, column, rows, held]; the game's six actions by what they
// do, whatever keys the game has been told to use for them (their keys are set as it says).
// A button with `held` types its key only once it has been held that long (ms): the Esc that
// ends a game is never touched by mistake.
const L = left, R = right;
const HOLD = 500;
const BUTTONS = [
  ['play', L, 'p', 'p', 'pause', 2, 1], ['play', L, 's', 's', 'sound on or off', 2, 2],
  ['play', L, 'hold\nEsc', 'Escape', 'end the game', 3, 1, 1, HOLD],
  ['play', L, '\u21b6', 'action0', 'turn left', 5, 1, 2],
  ['play', L, '\u21b7', 'action1', 'turn right', 5, 2, 2],
  ['play', R, 'warp', 'action4', 'hyperspace', 3, 1, 2],
  ['play', R, 'thrust', 'action2', 'thrust', 3, 2, 2],
  ['play', R, 'back', 'action3', 'reverse', 5, 1, 2],
  ['play', R, 'fire', 'action5', 'fire', 5, 2, 2],
  ['pause', L, 'm', 'm', 'an extra life', 2, 1], ['pause', L, 'i', 'i', 'shields', 2, 2],
  ['pause', L, 't', 't', 'phasic shift', 3, 1], ['pause', L, 'o', 'o', 'the magic bubble', 3, 2],
  ['pause', L, 'u', 'u', 'the alien sign', 4, 1],
  ['pause', R, 's', 's', 'sound on or off', 3, 2],
  ['pause', R, 'hold\nEsc', 'Escape', 'end the game', 5, 1, 2, HOLD],
  ['pause', R, 'p', 'p', 'play on', 5, 2, 2],
  ...[...'ipdsmcq'].map((k, i) => ['menu', L, k, k, k, 2 + (i >> 1), 1 + (i & 1)]),
  ['menu', L, 'Esc', 'Escape', 'Escape', 5, 2],
  ...[...'1234567890'].map((k, i) => ['menu', R, k, k, k, 1 + (i >> 1), 1 + (i & 1)]),
  ['menu', R, '\u232b', 'Backspace', 'Backspace', 6, 1],
  ['menu', R, '\u23ce', 'Enter', 'Enter', 6, 2],
];
const actionkeys = [44, 46, 97, 122, 120, 32];
const buttons = [];
const actionbuttons = [];

function touchbutton([set, panel, label, key, title, row, column, rows = 1, held = 0]) {
  const b = document.createElement('button');
  b.textContent = label;
  b.title = title;
  b.dataset.set = set;
  const action = /^action(\d)$/.exec(key);
  b.dataset.key = action ? String.fromCharCode(actionkeys[action[1]]) : key;
  b.dataset.code = 'Touch' + (action ? action[1] : set + key);
  b.style.gridArea = `${row} / ${column} / span ${rows} / span 1`;
  b.hidden = set !== 'menu';
  if (held) b.holding = 0;
  const up = (e) => {
    if (e.cancelable) e.preventDefault();
    letgo(b, e.timeStamp);
  };
  b.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    gesture();
    if (takenbyhold(b.dataset.key)) return;
    if (run.restarter) { if (run.restartonkey) restart(); return; }
    b.classList.add('down');
    b.setPointerCapture(e.pointerId);
    if (!held) {
      push(true, b.dataset.key, b.dataset.code, 3, e.timeStamp);
      return;
    }
    clearTimeout(b.holding);
    b.holding = setTimeout(() => {
      b.holding = 0;
      if (!b.classList.contains('down')) return;
      b.typed = true;
      push(true, b.dataset.key, b.dataset.code, 3, performance.now());
    }, held);
  });
  b.addEventListener('pointerup', up);
  b.addEventListener('pointercancel', up);
  b.addEventListener('lostpointercapture', up);
  panel.appendChild(b);
  buttons.push(b);
  if (action) actionbuttons[action[1]] = b;
}
function letgo(b, stamp) {
  if (!b.classList.contains('down')) return;
  b.classList.remove('down');
  if (b.holding !== undefined) {
    // held for less than its time: it typed nothing
    clearTimeout(b.holding);
    b.holding = 0;
    if (!b.typed) return;
    b.typed = false;
  }
  push(false, b.dataset.key, b.dataset.code, 1, stamp);
}
BUTTONS.forEach(touchbutton);

// The keys the game uses for the six actions, as their codes.
export function setactionkeys(codes) {
  codes.forEach((c, i) => { actionbuttons[i].dataset.key = String.fromCharCode(c); });
}

// The set of buttons the game wants now: 'menu', 'play' or 'pause'. A button held as its set
// goes is let go.
let wanted = 'menu';
export function wantset(set) {
  wanted = set;
  showtouchgroup();
}
export function showtouchgroup() {
  if (touch.hidden || touch.dataset.set === wanted) return;
  touch.dataset.set = wanted;
  for (const b of buttons) {
    const hide = b.dataset.set !== wanted;
    if (hide) letgo(b, performance.now());
    b.hidden = hide;
  }
}

function showtouch() {
  if (!touch.hidden) return;
  touch.hidden = false;
  // The page's own buttons go to the top of the left panel, where a thumb finds them.
  const own = document.getElementById('buttons');
  left.prepend(own);
  touchwording();
  showtouchgroup();
  fit();
}
window.addEventListener('touchstart', showtouch, { passive: true });
window.addEventListener('pointerdown', (e) => {
  if (e.pointerType === 'touch') showtouch();
  gesture();
  takenbyhold();
}, { passive: true });
if (window.matchMedia && matchMedia('(pointer: coarse)').matches) showtouch();

// After the game has quit, a tap on the picture plays again, as a key does.
document.getElementById('screen').addEventListener('pointerdown', () => {
  if (run.restarter && run.restartonkey) restart();
});
