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
// The page listens for a controller to show itself (with a button press) for as long as it is
// shown, so that the first press acts at once. Listening costs headless Chromium with no
// controller some 0.3 % of a core (what it charges for is looking at its devices: 1.1 % with
// navigator.getGamepads asked once a second, against 0.4 % for a bare page, each measured over
// 8 s); once one is there, its changes are looked at at the display's rate, and once all have
// gone the page listens again for the next. Nothing is looked at while the page is hidden.
let padtimer = 0;      // looking at the controllers, while one is there and the page is shown
let listening = false;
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
  listen(false);
  state.controllers = 1;
  if (!padtimer) padtimer = setInterval(lookatpads, 16);
  lookatpads();  // the press that showed it acts now
}
function listen(on) {
  if (on === listening) return;
  listening = on;
  window[on ? 'addEventListener' : 'removeEventListener']('gamepadconnected', shown);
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
listen(!document.hidden);
