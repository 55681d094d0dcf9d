// The page's layout on the screens people have, in real headless Chromium: the picture as
// large as fits beside the touch buttons, in whole device pixels and never blurred, clear of
// every button; the touch buttons large enough for a thumb, where the thumbs are; and the set
// of buttons the game wants, the picture standing still through a death, a pause and the menu.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const web = require('./web');

let server, url, browser;

test.before(async () => {
  ({ server, url } = await web.serve());
  browser = await web.launch();
});
test.after(async () => {
  await browser?.close();
  server?.close();
});

async function open(view, query = '?seed=5') {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: view.width, height: view.height, deviceScaleFactor: view.dpr,
                           hasTouch: !!view.touch, isMobile: !!view.touch });
  await web.visit(page, url + query);
  await page.waitForFunction('window.quazzles.waiting');
  page.errors = errors;
  return page;
}

// The picture, the panels and every button shown, as rectangles in CSS px.
function layout(page) {
  return page.evaluate(() => {
    const r = (el) => { const b = el.getBoundingClientRect();
                        return { x: b.x, y: b.y, width: b.width, height: b.height }; };
    const canvas = document.getElementById('screen');
    const shown = (el) => el.getClientRects().length > 0;
    return {
      picture: r(canvas),
      touch: !document.getElementById('touch').hidden,
      panels: ['touch-left', 'touch-right'].map((id) => r(document.getElementById(id))),
      buttons: [...document.querySelectorAll('button')].filter(shown)
        .map((b) => ({ title: b.title, set: b.dataset.set || 'page', ...r(b) })),
      set: document.getElementById('touch').dataset.set,
    };
  });
}
const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width &&
                          a.y < b.y + b.height && b.y < a.y + a.height;

// The views of the screens people have (CSS px, device pixels to the CSS pixel), and one where
// a whole multiple is near enough to be taken.
const views = [
  { name: 'a maximised browser window', width: 1920, height: 955, dpr: 1 },
  { name: "a laptop's browser", width: 1366, height: 657, dpr: 1 },
  { name: 'a laptop at 125 %', width: 1536, height: 730, dpr: 1.25 },
  { name: 'a phone upright', width: 390, height: 844, dpr: 3, touch: true },
  { name: 'a phone on its side', width: 844, height: 390, dpr: 3, touch: true },
  { name: 'full screen on a laptop', width: 1366, height: 768, dpr: 1 },
  { name: 'a view a little over twice the picture', width: 1300, height: 1000, dpr: 1, whole: 2 },
  { name: 'a tablet on its side', width: 1024, height: 768, dpr: 2, touch: true },
];

// WebKitGTK's window is no narrower than 447 px, and has the display's device pixels only.
const untakable = (v) => web.webkit && (v.dpr !== 1 || v.width < 450) &&
                         'WebKitGTK\'s window takes no such view';
for (const v of views) {
  test(`on ${v.name} (${v.width} x ${v.height} at ${v.dpr}) the picture fills what is free`,
       { skip: untakable(v) }, async () => {
    const page = await open(v);
    if (v.touch) await page.touchscreen.tap(v.width / 2, 5);
    await page.waitForFunction(() => !document.getElementById('touch').hidden || !matchMedia('(pointer: coarse)').matches);
    const l = await layout(page);
    const p = l.picture;
    assert.equal(l.touch, !!v.touch);
    // what is free for it: the view beside or above the touch panels
    let free = { width: v.width, height: v.height };
    if (v.touch) {
      const [left, right] = l.panels;
      free = left.y > 0 && left.x + left.width > p.x
        ? { width: v.width, height: left.y }                       // above them
        : { width: right.x - (left.x + left.width), height: v.height };  // between them
    }
    const fits = Math.min(free.width, free.height * 4 / 3);
    assert.ok(p.width >= 0.85 * fits, `${p.width} x ${p.height} of ${fits} that fits`);
    assert.ok(p.width <= fits + 0.01 && p.height <= free.height + 0.01, 'within the view');
    // in whole device pixels, 4:3 to a device pixel, never smoothed
    for (const k of ['x', 'y', 'width', 'height'])
      assert.ok(Math.abs(p[k] * v.dpr - Math.round(p[k] * v.dpr)) < 0.02, `${k} ${p[k]}`);
    assert.ok(Math.abs(p.width * 3 / 4 - p.height) * v.dpr <= 1, `${p.width} x ${p.height}`);
    // Every device pixel of the picture on the screen is one of the 16 colours: no blending
    // (the notice over it set aside).
    await page.$eval('#notice', (n) => { n.style.visibility = 'hidden'; });
    const shot = web.readpng(await page.screenshot({ clip: { ...p, scale: 1 } }));
    const blended = web.indices(shot.rgb).filter((c) => c === 255).length;
    assert.equal(blended, 0, `${blended} device pixels of blended colours`);
    if (v.whole) assert.equal(p.width * v.dpr, 640 * v.whole);
    // upright: the picture at the top, the panels taking the height below it, larger buttons
    if (v.touch && v.height > v.width) {
      const [left] = l.panels;
      assert.equal(p.y, 0);
      assert.ok(left.y - (p.y + p.height) <= 12 && Math.abs(left.y + left.height - v.height) < 1,
                `the panels from ${left.y} to ${left.y + left.height} below ${p.height}`);
      for (const b of l.buttons) assert.ok(b.width >= 64 && b.height >= 64, `${b.title}: ${b.width} x ${b.height}`);
    }
    // every button clear of the picture, and large enough for a thumb on a touch screen
    assert.ok(l.buttons.length >= (v.touch ? 12 : 2));
    for (const b of l.buttons) {
      assert.ok(!overlap(b, p), `${b.title} lies over the picture`);
      if (v.touch) assert.ok(b.width >= 44 && b.height >= 44, `${b.title}: ${b.width} x ${b.height}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

// Tap the touch button of that title in the set shown.
async function tap(page, title) {
  const b = await page.$(`#touch button[title="${title}"]:not([hidden])`);
  assert.ok(b, `no button "${title}" shown`);
  await b.tap();
}

// Hold the touch button of that title in the set shown for `ms`.
async function hold(page, title, ms) {
  const b = await page.$(`#touch button[title="${title}"]:not([hidden])`);
  assert.ok(b, `no button "${title}" shown`);
  const r = await b.boundingBox();
  await page.touchscreen.touchStart(r.x + r.width / 2, r.y + r.height / 2);
  await new Promise((resolve) => setTimeout(resolve, ms));
  await page.touchscreen.touchEnd();
}

for (const v of [views[3], views[4]]) {
  test(`on ${v.name} the game says which buttons it wants, and the picture stands still`,
       { skip: untakable({ ...v, dpr: 1 }) ||
               (web.webkit && 'WebKitGTK sees the sets otherwise: not yet looked into') }, async () => {
    const page = await open(v);
    await page.touchscreen.tap(v.width / 2, 5);
    await page.waitForFunction(() => document.getElementById('touch').dataset.set === 'menu');
    // Every 20 ms: the set shown and where the picture is.
    await page.evaluate(() => {
      window.seen = [];
      const canvas = document.getElementById('screen');
      setInterval(() => {
        const b = canvas.getBoundingClientRect();
        const now = [document.getElementById('touch').dataset.set, b.x, b.y, b.width, b.height].join(' ');
        if (window.seen.at(-1) !== now) window.seen.push(now);
      }, 20);
    });
    await tap(page, 'p');
    // Seed 5 with no key loses the ship near frame 20; its death holds the frames well over a
    // second before the ship comes back.
    await page.waitForFunction('window.quazzles.frame >= 40', { timeout: 60_000 });
    const l = await layout(page);
    const titles = l.buttons.map((b) => b.title);
    for (const t of ['turn left', 'turn right', 'fire', 'thrust', 'reverse', 'hyperspace'])
      assert.ok(titles.includes(t), t);
    // the turns under the left thumb, the rest under the right
    const at = (t) => l.buttons.find((b) => b.title === t);
    for (const t of ['turn left', 'turn right']) assert.ok(at(t).x + at(t).width <= v.width / 2, t);
    for (const t of ['fire', 'thrust', 'reverse', 'hyperspace']) assert.ok(at(t).x >= v.width / 2, t);
    await tap(page, 'pause');
    await page.waitForFunction(() => document.getElementById('touch').dataset.set === 'pause');
    await new Promise((r) => setTimeout(r, 1000));  // a long pause keeps its buttons
    await tap(page, 'an extra life');  // a help ends the pause
    await page.waitForFunction(() => document.getElementById('touch').dataset.set === 'play');
    await hold(page, 'end the game', 700);
    await page.waitForFunction(() => document.getElementById('touch').dataset.set === 'menu' &&
                                     window.quazzles.waiting, { timeout: 60_000 });
    await page.waitForFunction(() => window.seen.at(-1).startsWith('menu '));
    const seen = await page.evaluate('window.seen');
    const sets = seen.map((s) => s.split(' ')[0]);
    assert.deepEqual(sets.filter((s, i) => s !== sets[i - 1]), ['menu', 'play', 'pause', 'play', 'menu']);
    assert.equal(new Set(seen.map((s) => s.split(' ').slice(1).join(' '))).size, 1,
                 'the picture moved: ' + seen.join(', '));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

test('on a touch screen the notice speaks of touch, and a tap on the picture plays again', async () => {
  const v = views[4];
  const page = await open(v, '?seed=1');
  await page.touchscreen.tap(v.width / 2, 5);
  await page.waitForFunction(() => !document.getElementById('touch').hidden);
  await tap(page, 'q');
  await page.waitForFunction('window.quazzles.ended');
  assert.equal(await page.$eval('#notice', (n) => n.textContent), 'Tap to play again');
  const p = (await layout(page)).picture;
  await page.touchscreen.tap(p.x + p.width / 2, p.y + p.height / 2);
  await page.waitForFunction('window.quazzles.waiting && !window.quazzles.ended');
  assert.equal(await page.evaluate('window.quazzles.frame'), 0);
  assert.notEqual(await page.$eval('#notice', (n) => n.textContent), 'Tap to play again');
  await page.close();
});

// A refused link's message: in the page's own space where it has room, else over the picture
// until the first key; never over the field once a game runs.
const refused = [
  { view: { width: 800, height: 600, dpr: 1 }, stays: false },
  { view: views[1], stays: true },
  { view: views[0], stays: true },
  { view: views[3], stays: false },
  { view: views[4], stays: false },
];
for (const c of refused) {
  const v = c.view;
  test(`a refused link's message on ${v.width} x ${v.height} stays off the field of a game`, async () => {
    const page = await open(v, '?bogus=1');
    const message = () => page.evaluate(() => {
      const m = document.getElementById('messages');
      if (m.hidden || !m.textContent) return null;
      const b = m.getBoundingClientRect();
      return { x: b.x, y: b.y, width: b.width, height: b.height };
    });
    assert.ok(await message(), 'the message is shown');
    if (v.touch) {
      await page.touchscreen.tap(v.width / 2, 5);
      await page.waitForFunction(() => !document.getElementById('touch').hidden);
      await tap(page, 'p');
    } else {
      await page.keyboard.press('p');
    }
    await page.waitForFunction('window.quazzles.frame >= 38', { timeout: 60_000 });
    const m = await message();
    const p = (await layout(page)).picture;
    assert.equal(!!m, c.stays, `shown: ${JSON.stringify(m)}`);
    if (m) assert.ok(!overlap(m, p), `${JSON.stringify(m)} over the picture ${JSON.stringify(p)}`);
    await page.close();
  });
}

// The touch Esc of a game ends it only when held for half a second, and says so.
for (const c of [{ ms: 150, ends: false }, { ms: 700, ends: true }]) {
  test(`the touch Esc held ${c.ms} ms ${c.ends ? 'ends' : 'does not end'} the game`, async () => {
    const v = views[3];
    const page = await open(v);
    await page.touchscreen.tap(v.width / 2, 5);
    await page.waitForFunction(() => document.getElementById('touch').dataset.set === 'menu');
    await tap(page, 'p');
    await page.waitForFunction('window.quazzles.frame >= 5');
    const label = await page.$eval('#touch button[title="end the game"]:not([hidden])',
                                   (b) => b.textContent);
    assert.match(label, /hold/);
    await hold(page, 'end the game', c.ms);
    const frame = await page.evaluate('window.quazzles.frame');
    if (c.ends) {
      await page.waitForFunction(() => document.getElementById('touch').dataset.set === 'menu' &&
                                       window.quazzles.waiting, { timeout: 10_000 });
    } else {
      await page.waitForFunction(`window.quazzles.frame >= ${frame + 10}`, { timeout: 10_000 });
      assert.equal(await page.evaluate(() => document.getElementById('touch').dataset.set), 'play');
    }
    await page.close();
  });
}
