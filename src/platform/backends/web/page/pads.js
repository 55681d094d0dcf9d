// Game controllers: the standard mapping, looked at at the display's rate.
// Each change of a controller's buttons or left stick is handed to the game, which types
// their keys; the game's side works out what each button means (platform/core/pad). They are
// looked at by a timer at the display's rate rather than at each animation frame, which would
// have the browser composite a frame every time even when nothing changed (in headless
// Chromium 9 % of a core for a menu waiting with a controller there, against 3 %).
import { run, waitsforkey, wakegame, restart } from './run.js';
import { gesture } from './speaker.js';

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
    if (run.restarter) {
      padchanges.length = 0;
      if (run.restartonkey) restart();
      return true;
    }
  }
  if (padchanges.length && waitsforkey()) wakegame();
  return seen.size > 0;
}
let padtimer = 0;  // while a controller is there
function lookatpads() {
  if (pollpads()) return;
  clearInterval(padtimer);
  padtimer = 0;
}
function watchpads() {
  if (!padtimer) padtimer = setInterval(lookatpads, 16);
}
window.addEventListener('gamepadconnected', watchpads);
window.addEventListener('gamepaddisconnected', watchpads);
watchpads();  // those the browser already knows
