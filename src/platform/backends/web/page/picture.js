// The picture: the game's framebuffer of palette indices put on the canvas when the game shows
// a new one, at most once a refresh of the display.
import { state, waitsforkey } from './run.js';
import { showtouchgroup } from './touch.js';

const W = 640, H = 480;
// The 16 VGA colours as the PNG writer has them.
const VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
             0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];

export const canvas = document.getElementById('screen');
// Desynchronized: what is put goes to the screen without waiting on the page's own frames.
const ctx2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
const image = ctx2d.createImageData(W, H);
const rgba = new Uint32Array(image.data.buffer);
const lut = new Uint32Array(16);
for (let i = 0; i < 16; ++i) {
  const c = VGA[i];
  lut[i] = 0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);  // ABGR in memory
}

let pixels = 0;            // the game's framebuffer in the module's memory
let changes = -1, drawn = -1;
let ticking = false;
let endedpending = false;  // the run is over: ended once its last picture is drawn

// Only the rows that differ from those drawn last are turned into colours and put.
const shown = new Uint32Array(W * H / 4);
const px = new Uint8Array(W * H), now = new Uint32Array(px.buffer);
let whole = true;
function draw() {
  px.set(Module.HEAPU8.subarray(pixels, pixels + W * H));
  let top = H, bottom = -1;
  for (let y = 0; y < H; ++y) {
    let same = !whole;
    for (let i = y * W / 4, end = i + W / 4; same && i < end; ++i) same = now[i] === shown[i];
    if (same) continue;
    if (top === H) top = y;
    bottom = y;
    for (let i = y * W, end = i + W; i < end; ++i) rgba[i] = lut[px[i] & 15];
    shown.set(now.subarray(y * W / 4, (y + 1) * W / 4), y * W / 4);
  }
  if (bottom >= 0) ctx2d.putImageData(image, 0, 0, 0, top, W, bottom - top + 1);
  whole = false;
  drawn = changes;
}
// Drawn from a timer rather than an animation frame, which would have the browser run its
// whole frame for the page, each time: a picture that comes within a refresh of the last one
// drawn waits for the rest of that refresh.
let refresh = 1000 / 60;
let drawnat = -1e9;
function tick() {
  ticking = false;
  if (pixels && changes !== drawn) {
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

// A run begins: the whole picture is drawn afresh from the framebuffer at `framebuffer`.
export function openpicture(framebuffer) {
  pixels = framebuffer;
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
