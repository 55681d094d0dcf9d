// The game kept in the browser's storage, so that it outlives the tab: whenever the page is
// hidden, and every few seconds of play, the game's last safe point and the keys since (as the
// game writes them, page.cpp) go into localStorage with the options of its run. A visitor who
// comes back finds it where it was, held until a key; a replay or a link that was refused
// neither takes it up nor overwrites it, and a run that ends forgets it.
import { run, clock } from './run.js';

const KEY = 'quazzles-kept';
const EVERY = 5000;  // ms of play between two keeps

// The kept game, as {args, bytes}, or null when there is none. Something else in its place
// has no args, and is given to the game as a byte that no kept game begins with: the game
// says what it is.
export function keptgame() {
  let text = null;
  try { text = localStorage.getItem(KEY); } catch (e) { return null; }
  if (text === null) return null;
  try {
    const { args, state } = JSON.parse(text);
    if (!Array.isArray(args) || !args.every((a) => typeof a === 'string') || typeof state !== 'string')
      throw new Error('not a kept game');
    return { args, bytes: Uint8Array.from(atob(state), (c) => c.charCodeAt(0)) };
  } catch (e) {
    return { args: null, bytes: new Uint8Array(1) };
  }
}

export function forget() {
  try { localStorage.removeItem(KEY); } catch (e) { /* nothing was kept */ }
}

let asked = false;
// The game as it stands goes into the storage (the game sleeps whenever the page's script
// runs, so what it gives is whole). Storage that is full or refused keeps what it had.
export function keepgame() {
  if (!run.keeping || !window.Module || !Module._qz_page_keep) return;
  const at = Module._qz_page_keep();
  if (!at) return;
  const length = Module.HEAPU8[at] | Module.HEAPU8[at + 1] << 8 | Module.HEAPU8[at + 2] << 16 |
                 Module.HEAPU8[at + 3] << 24;
  if (!length) {  // the game is at its start: nothing to keep
    forget();
    return;
  }
  const bytes = Module.HEAPU8.subarray(at + 4, at + 4 + length);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000)
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  try {
    localStorage.setItem(KEY, JSON.stringify({ args: run.args, state: btoa(binary) }));
  } catch (e) {
    return;
  }
  // Asked once, so that neither the kept game nor the offline copy is dropped after days
  // unused; where the browser refuses, the game is kept all the same, as long as it keeps it.
  if (!asked) {
    asked = true;
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  }
}

setInterval(() => { if (clock.stoppedat === null && !document.hidden) keepgame(); }, EVERY);
document.addEventListener('visibilitychange', () => { if (document.hidden) keepgame(); });
window.addEventListener('pagehide', keepgame);
