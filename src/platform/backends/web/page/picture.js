// The picture: the game's screen put on the canvas when the game shows
// a new one, at most once a refresh of the display.
import { state, waitsforkey } from './run.js';
import { showtouchgroup } from './touch.js';

const W = 640, H = 480;

export const canvas = document.getElementById('screen');
// Desynchronized: what is put goes to the screen without waiting on the page's own frames.
const ctx2d = canvas.getContext('2d', { alpha: false, desynchronized: true });

let opened = false;        // a run is open: its picture is drawn
let changes = -1, drawn = -1;
let ticking = false;
let endedpending = false;  // the run is over: ended once its last picture is drawn

// The module turns the rows that changed into colours (page_picture.cpp) in its own memory,
// which is put from there as it is; a view of it is made again whenever that memory grows.
let image = null;
let whole = true;
function draw() {
  const rows = Module._qz_page_picture(whole ? 1 : 0);
  whole = false;
  drawn = changes;
  if (!rows) return;
  if (!image || image.data.buffer !== Module.HEAPU8.buffer)
    image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, Module._qz_page_rgba(), W * H * 4), W, H);
  const top = rows >>> 16, bottom = rows & 0xFFFF;
  ctx2d.putImageData(image, 0, 0, 0, top, W, bottom - top);
}
// Drawn from a timer rather than an animation frame, which would have the browser run its
// whole frame for the page, each time: a picture that comes within a refresh of the last one
// drawn waits for the rest of that refresh.
let refresh = 1000 / 60;
let drawnat = -1e9;
function tick() {
  ticking = false;
  if (opened && changes !== drawn) {
    draw();
    drawnat = performance.now();
  }
  if (endedpending && changes === drawn) {
    endedpending = false;
    state.ended = true;
  }
  if (waitsforkey() && changes === drawn) state.waiting = true;
  showtouchgroup();
}
export function wanttick() {
  if (ticking) return;
  ticking = true;
  const wait = drawnat + refresh - performance.now();
  if (wait <= 0) queueMicrotask(tick);
  else setTimeout(tick, wait);
}
// The display's refresh, measured once over a few animation frames.
{
  const stamps = [];
  const look = (t) => {
    stamps.push(t);
    if (stamps.length < 8) { requestAnimationFrame(look); return; }
    const gaps = stamps.slice(1).map((x, i) => x - stamps[i]).sort((x, y) => x - y);
    const gap = gaps[gaps.length >> 1];
    if (gap >= 4 && gap <= 50) refresh = gap;
  };
  requestAnimationFrame(look);
}

// A run begins: the whole picture is drawn afresh.
export function openpicture() {
  opened = true;
  changes = -1;
  drawn = -2;
  whole = true;
}

// The game has changed its picture `n` times: the last is drawn at the next refresh.
export function present(n) {
  if (n !== changes) state.waiting = false;
  changes = n;
  wanttick();
}

// The run is over: it is ended once its last picture is on the canvas.
export function endwhendrawn() {
  endedpending = true;
  wanttick();
}
