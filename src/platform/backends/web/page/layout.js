// Where everything sits. The picture takes the largest 4:3 size that fits beside the touch
// buttons (where they are shown) and the page's own buttons: a whole multiple of device pixels
// when that costs less than about a tenth of the size, and otherwise a nearest-neighbour scale
// to whole device pixels, never blurred. The touch buttons sit in two panels of a fixed size,
// under the thumbs, whichever set of them is shown: the picture keeps its size through deaths,
// pauses, levels and the menu alike.

const W = 640, H = 480;
const GAP = 6;             // between buttons and around the panels, CSS px
const ROWS = 6, COLS = 2;  // each touch panel's grid of buttons
const PAGE_BUTTONS = { width: 150, height: 30 };  // the page's buttons without touch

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
  const below = place({ x: 0, y: 0, width: w, height: Math.max(1, h - ph) });
  if (beside.width >= below.width) {
    const y = Math.max(0, h - ph);
    return { picture: beside, button: b,
             left: { x: 0, y, width: pw, height: ph }, right: { x: w - pw, y, width: pw, height: ph } };
  }
  return { picture: below, button: b,
           left: { x: 0, y: h - ph, width: pw, height: ph },
           right: { x: w - pw, y: h - ph, width: pw, height: ph } };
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
  // The program's messages at the top of the picture and the notice at its foot, clear of
  // every button.
  const p = a.picture, messages = document.getElementById('messages');
  messages.style.left = p.x + 8 + 'px';
  messages.style.top = p.y + 8 + 'px';
  messages.style.width = Math.max(0, p.width - 16) + 'px';
  const notice = document.getElementById('notice');
  notice.style.left = p.x + 'px';
  notice.style.width = p.width + 'px';
  notice.style.top = p.y + p.height - 28 + 'px';
  const buttons = document.getElementById('buttons');
  if (shown) {
    document.documentElement.style.setProperty('--button', a.button + 'px');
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
