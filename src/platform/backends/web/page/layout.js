// Where everything sits. The picture takes the largest 4:3 size that fits beside the touch
// buttons (where they are shown) and the page's own buttons: a whole multiple of device pixels
// when that costs less than about a tenth of the size, and otherwise a nearest-neighbour scale
// to whole device pixels, never blurred. The touch buttons sit in two panels of a fixed size,
// under the thumbs, whichever set of them is shown: the picture keeps its size through deaths,
// pauses, levels and the menu alike. Upright, the picture is at the top and the panels take
// all the height below it, their buttons as large as fit.

const W = 640, H = 480;
const GAP = 6;             // between buttons and around the panels, CSS px
const ROWS = 6, COLS = 2;  // each touch panel's grid of buttons
const PAGE_BUTTONS = { width: 150, height: 30 };  // the page's buttons without touch
const MIN_BUTTON = 44, MAX_BUTTON = 120;          // a touch button's side, CSS px

// The size of one touch button on a view of w x h CSS px: at least 44 px, larger on a larger
// screen.
export function buttonsize(w, h) {
  return Math.round(Math.min(72, Math.max(44, Math.min(w, h) / 7.5)));
}

// The largest picture of 640 x 480 that fits a space of w x h CSS px at `dpr` device pixels
// to the CSS pixel: its width and height in device pixels.
export function picturesize(w, h, dpr) {
  const f = Math.min(w * dpr / W, h * dpr / H);
  const k = Math.floor(f);
  if (k >= 1 && k >= 0.9 * f) return { width: W * k, height: H * k, whole: true };
  const width = Math.max(1, Math.floor(f * W));
  return { width, height: Math.max(1, Math.floor(width * 3 / 4)), whole: false };
}

// Everything's place on a view of w x h CSS px, all rectangles {x, y, width, height} in CSS px.
// touch: the touch panels are shown. The picture's rectangle is in whole device pixels.
export function arrange(w, h, dpr, touch) {
  const snap = (v) => Math.round(v * dpr) / dpr;
  const place = (space) => {
    const size = picturesize(space.width, space.height, dpr);
    const pw = size.width / dpr, ph = size.height / dpr;
    return { x: snap(space.x + (space.width - pw) / 2), y: snap(space.y + (space.height - ph) / 2),
             width: pw, height: ph, whole: size.whole, space };
  };
  if (!touch) {
    // The page's buttons go in the margin at the top right when there is one, else in a strip
    // above the picture of their own.
    let picture = place({ x: 0, y: 0, width: w, height: h });
    const right = w - (picture.x + picture.width), top = picture.y;
    if (right < PAGE_BUTTONS.width + GAP && top < PAGE_BUTTONS.height + GAP) {
      const strip = PAGE_BUTTONS.height + GAP;
      picture = place({ x: 0, y: strip, width: w, height: h - strip });
    }
    const buttons = { x: w - PAGE_BUTTONS.width - GAP, y: GAP, width: PAGE_BUTTONS.width,
                      height: PAGE_BUTTONS.height };
    return { picture, buttons, button: 0 };
  }
  const b = buttonsize(w, h);
  const pw = COLS * b + (COLS + 1) * GAP, ph = ROWS * b + (ROWS + 1) * GAP;
  // Beside the picture (a landscape view) or below it (a portrait one): whichever lets the
  // picture be larger.
  const beside = place({ x: pw, y: 0, width: Math.max(1, w - 2 * pw), height: h });
  const leastbelow = ROWS * MIN_BUTTON + (ROWS + 1) * GAP;
  const below = place({ x: 0, y: 0, width: w, height: Math.max(1, h - leastbelow) });
  if (beside.width >= below.width) {
    const y = Math.max(0, h - ph);
    return { picture: beside, button: b, buttonwidth: b, buttonheight: b,
             left: { x: 0, y, width: pw, height: ph }, right: { x: w - pw, y, width: pw, height: ph } };
  }
  // Upright: the picture at the top, and the buttons, as large as fit, taking the height below.
  const picture = { ...below, y: 0 };
  const free = h - picture.height - GAP;
  const clamp = (v) => Math.max(MIN_BUTTON, Math.min(MAX_BUTTON, Math.floor(v)));
  const bw = clamp((w / 2 - (COLS + 1) * GAP) / COLS);
  const bh = clamp((free - (ROWS + 1) * GAP) / ROWS);
  const width = COLS * bw + (COLS + 1) * GAP, height = ROWS * bh + (ROWS + 1) * GAP;
  return { picture, button: Math.min(bw, bh), buttonwidth: bw, buttonheight: bh,
           left: { x: 0, y: h - height, width, height },
           right: { x: w - width, y: h - height, width, height } };
}

// Where the program's messages go on a view of w x h CSS px laid out as `a`: below the picture
// or beside it, whichever has more room, when one of them has room for a few lines; else over
// the top of the picture (over: true), which they leave at the first key.
const MESSAGES = { width: 200, height: 56 };
export function messagesplace(w, h, a, touch) {
  const p = a.picture;
  const below = h - (p.y + p.height), right = w - (p.x + p.width), left = p.x;
  // Beside the picture under the page's own buttons, or below it the whole width; on a touch
  // screen only between the picture and the panels below it.
  const spaces = [];
  if (!touch) {
    const top = a.buttons.y + a.buttons.height + GAP;
    spaces.push({ x: p.x + p.width + GAP, y: top, width: right - 2 * GAP, height: h - top - GAP });
    spaces.push({ x: GAP, y: top, width: left - 2 * GAP, height: h - top - GAP });
    spaces.push({ x: GAP, y: p.y + p.height + GAP, width: w - 2 * GAP, height: below - 2 * GAP });
  } else if (a.left.y >= p.y + p.height) {
    spaces.push({ x: GAP, y: p.y + p.height + GAP, width: w - 2 * GAP,
                  height: a.left.y - (p.y + p.height) - 2 * GAP });
  }
  const room = spaces.filter((r) => r.width >= MESSAGES.width && r.height >= MESSAGES.height)
    .sort((x, y) => y.width * y.height - x.width * x.height);
  if (room.length) return { ...room[0], over: false };
  return { x: p.x + 8, y: p.y + 8, width: Math.max(0, p.width - 16), height: p.height - 16,
           over: true };
}

// The page laid out again for the view as it is now.
export function fit() {
  const canvas = document.getElementById('screen');
  const touch = document.getElementById('touch');
  const dpr = window.devicePixelRatio || 1;
  const shown = !touch.hidden;
  const a = arrange(window.innerWidth, window.innerHeight, dpr, shown);
  const put = (el, r) => {
    el.style.left = r.x + 'px';
    el.style.top = r.y + 'px';
    el.style.width = r.width + 'px';
    el.style.height = r.height + 'px';
  };
  put(canvas, a.picture);
  // The program's messages in the page's own space, clear of the picture, where there is room
  // for them; else over the top of the picture, until the first key.
  const messages = document.getElementById('messages');
  const m = messagesplace(window.innerWidth, window.innerHeight, a, shown);
  messages.style.left = m.x + 'px';
  messages.style.top = m.y + 'px';
  messages.style.width = m.width + 'px';
  messages.style.maxHeight = m.height + 'px';
  messages.dataset.over = m.over ? '1' : '';
  const p = a.picture;
  const notice = document.getElementById('notice');
  notice.style.left = p.x + 'px';
  notice.style.width = p.width + 'px';
  notice.style.top = p.y + p.height - 28 + 'px';
  const buttons = document.getElementById('buttons');
  if (shown) {
    const root = document.documentElement.style;
    root.setProperty('--button-w', a.buttonwidth + 'px');
    root.setProperty('--button-h', a.buttonheight + 'px');
    root.setProperty('--button-font', Math.round(Math.max(17, a.button / 3.2)) + 'px');
    put(document.getElementById('touch-left'), a.left);
    put(document.getElementById('touch-right'), a.right);
    buttons.removeAttribute('style');
  } else {
    put(buttons, a.buttons);
  }
}
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);
if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
