// The keyboard: each key's press and release handed to the game as it comes, with the browser's
// own repeats marked (the game types a held key at a PC's pace itself).
import { run, wakesoon, restart } from './run.js';
import { gesture } from './speaker.js';
import { savescreen, switchfullscreen } from './buttons.js';
import { takenbyhold } from './hold.js';

export const keys = [];    // events not yet taken by the game
const held = new Set();    // the keys down, by event.code
// A PC's keyboard buffer holds 15 keys and lets the rest go: no more presses than that wait
// here for the game to look, so a flood of events costs no more than the buffer can hold. A
// release waits only for a key whose press the game has had or will have, once.
const MOST = 15;
let presses = 0;           // presses waiting in keys
const down = new Set();    // the keys pressed and not yet let go, as the game will see them

// Keys the game uses never scroll the page or trigger the browser.
const GAME_KEYS = new Set(['Escape', 'Enter', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown',
  'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
  'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
function gamekey(e) {
  if (e.ctrlKey || e.metaKey || (e.altKey && !e.getModifierState('AltGraph'))) return false;
  return GAME_KEYS.has(e.key) || [...e.key].length === 1;
}

// A key's press or release for the game, from the keyboard or a touch button.
export function push(pressed, key, code, flags, stamp) {
  const id = code || key;
  if (pressed) {
    // The browser's own repeats type nothing (the game's typematic repeats a held key).
    if (flags & 4) return;
    if (presses >= MOST) return;
    ++presses;
    down.add(id);
  } else {
    if (!down.delete(id)) return;
  }
  keys.push({ down: pressed, key, code, flags, stamp });
  wakesoon();
}

// The oldest event waiting for the game, if any.
export function nextkey() {
  const k = keys.shift();
  if (k && k.down) --presses;
  return k;
}

// What was typed for a run goes with it; the keys held stay held, so their releases pass.
export function dropkeys() {
  keys.length = 0;
  presses = 0;
}

function onkey(e) {
  const down = e.type === 'keydown';
  if (down && e.isTrusted) gesture();
  if (down && !e.repeat && takenbyhold(e.key)) {
    e.preventDefault();
    return;
  }
  if (e.key === 'PrintScreen' || e.code === 'PrintScreen') {
    // Saved on the key's release: the desktop often takes its press for itself.
    if (!down) savescreen();
    e.preventDefault();
    return;
  }
  if (down && e.altKey && e.key === 'Enter') {
    e.preventDefault();
    if (!e.repeat) switchfullscreen();
    return;
  }
  if (gamekey(e)) e.preventDefault();
  if (run.restarter) {
    if (down && !e.repeat && run.restartonkey && gamekey(e)) restart();
    return;
  }
  const flags = 1 | (down ? 2 : 0) | (e.repeat ? 4 : 0) | (e.ctrlKey ? 8 : 0) | (e.altKey ? 16 : 0) |
              (e.getModifierState('AltGraph') ? 32 : 0) | (e.metaKey ? 64 : 0);
  push(down, e.key, e.code, flags, e.timeStamp);
}
window.addEventListener('keydown', onkey);
window.addEventListener('keyup', onkey);
// Losing the keyboard releases every key: nothing held repeats on.
window.addEventListener('blur', () => {
  for (const code of held) push(false, '', code, 1, performance.now());
  held.clear();
});
window.addEventListener('keydown', (e) => held.add(e.code));
window.addEventListener('keyup', (e) => held.delete(e.code));
