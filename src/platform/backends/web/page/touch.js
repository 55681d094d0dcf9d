// The touch buttons: the keys a player needs, typed as if from the keyboard, shown once the
// page is touched (or at once on a touch screen).
import { run, restart } from './run.js';
import { push } from './keys.js';
import { gesture } from './speaker.js';
import { fit } from './layout.js';

const touch = document.getElementById('touch');
let lastframeat = -1e9;

// The six actions by what they do, whatever keys the game has been told to use for them.
const ACTIONS = [['\u21b6', 'turn left'], ['\u21b7', 'turn right'], ['thrust', 'thrust'],
                 ['back', 'reverse'], ['warp', 'hyperspace'], ['fire', 'fire']];
const actionkeys = [44, 46, 97, 122, 120, 32];
function touchbutton(group, label, key, code, title) {
  const b = document.createElement('button');
  b.textContent = label;
  b.title = title || label;
  b.dataset.key = key;
  b.dataset.code = code;
  const up = (e) => {
    e.preventDefault();
    if (b.classList.contains('down')) {
      b.classList.remove('down');
      push(false, b.dataset.key, b.dataset.code, 1, e.timeStamp);
    }
  };
  b.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    gesture();
    if (run.restarter) { if (run.restartonkey) restart(); return; }
    b.classList.add('down');
    b.setPointerCapture(e.pointerId);
    push(true, b.dataset.key, b.dataset.code, 3, e.timeStamp);
  });
  b.addEventListener('pointerup', up);
  b.addEventListener('pointercancel', up);
  group.appendChild(b);
  return b;
}
const playgroup = document.getElementById('touch-play');
const menugroup = document.getElementById('touch-menu');
const actionbuttons = ACTIONS.map(([label, name], i) =>
  touchbutton(playgroup, label, String.fromCharCode(actionkeys[i]), 'Touch' + i, name));
for (const [label, key] of [['p', 'p'], ['s', 's'], ['Esc', 'Escape']])
  touchbutton(playgroup, label, key, 'Touch' + key);
for (const k of 'ipdsmcq') touchbutton(menugroup, k, k, 'Touch' + k);
for (const k of '0123456789') touchbutton(menugroup, k, k, 'Touch' + k);
touchbutton(menugroup, '\u232b', 'Backspace', 'TouchBackspace', 'Backspace');
touchbutton(menugroup, '\u23ce', 'Enter', 'TouchEnter', 'Enter');
touchbutton(menugroup, 'Esc', 'Escape', 'TouchEscape2', 'Escape');

// The keys the game uses for the six actions, as their codes.
export function setactionkeys(codes) {
  codes.forEach((c, i) => { actionbuttons[i].dataset.key = String.fromCharCode(c); });
}

// A pass of the frame loop has begun.
export function sawframe() {
  lastframeat = performance.now();
}

// The frame loop runs while a game is played: then its keys, else the menu's.
export function showtouchgroup() {
  if (touch.hidden) return;
  const playing = performance.now() - lastframeat < 500;
  if (playgroup.hidden === !playing) return;
  playgroup.hidden = !playing;
  menugroup.hidden = playing;
  fit();
}
function showtouch() {
  if (!touch.hidden) return;
  touch.hidden = false;
  showtouchgroup();
  fit();
  setInterval(showtouchgroup, 250);
}
window.addEventListener('touchstart', showtouch, { passive: true });
window.addEventListener('pointerdown', () => gesture(), { passive: true });
if (window.matchMedia && matchMedia('(pointer: coarse)').matches) showtouch();
