// Game controllers: the standard mapping, looked at at the display's rate once one is there.
// Each change of a controller's buttons or left stick is handed to the game, which types
// their keys; the game's side works out what each button means (platform/core/pad). They are
// looked at by a timer at the display's rate rather than at each animation frame, which would
// have the browser composite a frame every time even when nothing changed (in headless
// Chromium 9 % of a core for a menu waiting with a controller there, against 3 %).
import { state, run, waitsforkey, wakegame, restart } from './run.js';
import { gesture } from './speaker.js';
import { takenbyhold } from './hold.js';

const pads = new Map();          // a controller's index: the buttons and stick last handed over
export const padchanges = [];    // changes not yet taken by the game

function pollpads() {
  const list = navigator.getGamepads ? navigator.getGamepads() : [];
  const seen = new Set();
  let pressed = false;
  for (const gp of list) {
    if (!gp || !gp.connected || gp.mapping !== 'standard') continue;
    seen.add(gp.index);
    let mask = 0;
    for (let i = 0; i < Math.min(gp.buttons.length, 31); ++i)
      if (gp.buttons[i].pressed) mask |= 1 << i;
    const x = gp.axes.length ? gp.axes[0] : 0;
    const last = pads.get(gp.index);
    if (last && last.mask === mask && last.x === x) continue;
    if (mask & ~(last ? last.mask : 0)) pressed = true;
    pads.set(gp.index, { mask, x });
    padchanges.push({ index: gp.index, mask, x, stamp: gp.timestamp || performance.now() });
  }
  for (const index of [...pads.keys()]) {
    if (seen.has(index)) continue;
    pads.delete(index);
    padchanges.push({ index, gone: true, stamp: performance.now() });
  }
  if (pressed) {
    gesture();  // a button pressed starts the sound, as a key does
    if (takenbyhold()) {
      padchanges.length = 0;
      return true;
    }
    if (run.restarter) {
      padchanges.length = 0;
      if (run.restartonkey) restart();
      return true;
    }
  }
  if (padchanges.length && waitsforkey()) wakegame();
  state.controllers = seen.size;
  return seen.size > 0;
}
// Listening for controllers makes the browser look at its devices 60 times a second for as
// long as anyone listens, with a controller or without (in headless Chromium 2.5 to 3.5 % of
// a core, more than all the rest of a menu waiting). So until one has shown itself the page
// listens only a second in every ten: a controller shows itself to the browser with a button
// press, and one of the player's presses in the next few seconds is seen. Once one is there,
// its changes are looked at at the display's rate, and once all have gone the page listens all
// the time for the next; nothing is looked at while the page is hidden.
const LISTEN = 1000, EVERY = 10000;
let padtimer = 0;      // looking at the controllers, while one is there and the page is shown
let listening = false;
let listentimer = 0;   // the next listening window, or its end
let everseen = false;  // a controller has shown itself: the player has them, and is listened to
function lookatpads() {
  if (pollpads()) return;
  // the last one has gone: listened for again
  clearInterval(padtimer);
  padtimer = 0;
  state.controllers = 0;
  listen(true);
}
function shown() {
  if (document.hidden) return;
  everseen = true;
  listen(false);
  state.controllers = 1;
  if (!padtimer) padtimer = setInterval(lookatpads, 16);
}
function listen(on) {
  clearTimeout(listentimer);
  listentimer = 0;
  if (on !== listening) {
    listening = on;
    const how = on ? 'addEventListener' : 'removeEventListener';
    window[how]('gamepadconnected', shown);
  }
  if (padtimer || document.hidden || everseen) return;
  listentimer = setTimeout(() => listen(!on), on ? LISTEN : EVERY - LISTEN);
}
document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    listen(false);
    clearInterval(padtimer);
    padtimer = 0;
  } else if (state.controllers) {
    shown();
  } else {
    listen(true);
  }
});
state.controllers = 0;  // how many controllers are looked at: 0 until one has shown itself
listen(true);
