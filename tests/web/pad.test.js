// Game controllers on the page, in real headless Chromium: a page script stands in for the
// browser's gamepads (the standard mapping). A game played with them alone reads their keys as
// the window's does (a held turn at the PC's pace, a stick at rest near its dead zone typing
// nothing, a controller gone while a button is held letting go of it, two at once), and the
// program, given the keys the page's frames read, shows the very same picture. A controller's
// button press starts the sound, as a key does.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const web = require('./web');

let server, url, browser;

test.before(async () => {
  ({ server, url } = await web.serve());
  browser = await web.launch();  // the browser's own rule: sound only after a gesture
});
test.after(async () => {
  await browser?.close();
  server?.close();
});

// Runs in the page before its own script: navigator.getGamepads gives controllers of the
// standard mapping that the test sets, each change stamped with the page's time as a browser
// stamps it. As in a browser, a controller that is there is announced to whoever starts to
// listen for controllers, and one that comes to those listening then.
function scriptedpads() {
  const pads = [];
  const make = (index) => ({
    index, id: 'Scripted pad (STANDARD GAMEPAD)', connected: true, mapping: 'standard',
    timestamp: performance.now(), axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  });
  const announce = (type, gamepad) => {
    const e = new Event(type);
    e.gamepad = gamepad;
    window.dispatchEvent(e);
  };
  Object.defineProperty(navigator, 'getGamepads', { value: () => pads.slice(), configurable: true });
  const add = window.addEventListener;
  window.addEventListener = function (type, listener, ...rest) {
    add.call(this, type, listener, ...rest);
    if (type === 'gamepadconnected')
      setTimeout(() => { for (const p of pads) if (p) announce(type, p); });
  };
  window.scripted = {
    pressed: false,  // a button has been pressed
    attach(i) { pads[i] = make(i); announce('gamepadconnected', pads[i]); },
    detach(i) {
      const p = pads[i];
      delete pads[i];
      p.connected = false;
      announce('gamepaddisconnected', p);
      return performance.now();
    },
    button(i, b, down) {
      window.scripted.pressed ||= down;
      pads[i].buttons[b] = { pressed: down, touched: down, value: down ? 1 : 0 };
      return (pads[i].timestamp = performance.now());
    },
    stick(i, x) {
      pads[i].axes[0] = x;
      return (pads[i].timestamp = performance.now());
    },
  };
}

// Runs in the page before its own script: the browser's rule for sound, with the player's
// first button press as the first gesture (the test's own calls into the page would count as
// gestures to the browser itself): a context made or resumed before it stays silent.
function soundafterthefirstpress() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      this.allowed = window.scripted.pressed;
      if (!this.allowed) super.suspend();
    }
    get state() { return this.allowed ? super.state : 'suspended'; }
    resume() {
      this.allowed = this.allowed || window.scripted.pressed;
      return super.resume();
    }
  };
}

// After the page's script: each change the game takes in, with how long after its stamp.
function measuretakein() {
  const next = window.qzpage.nextpad;
  window.scripted.takenin = [];
  window.qzpage.nextpad = function (index, pressed, x, stamp) {
    const what = next.call(this, index, pressed, x, stamp);
    if (what === 1)
      window.scripted.takenin.push([Module.HEAP32[index >> 2], Module.HEAP32[pressed >> 2],
                                    performance.now() - Module.HEAPF64[stamp >> 3]]);
    return what;
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const A = 0, B = 1, X = 2, BACK = 8, START = 9, LEFT = 14, RIGHT = 15;

// Runs of the same key among the keys the frames read: [[code, count], ...].
function runs(read) {
  const out = [];
  for (const [, code] of read) {
    if (out.length && out.at(-1)[0] === code) out.at(-1)[1] += 1;
    else out.push([code, 1]);
  }
  return out;
}
// What a key held for `ms` types: once, then 500 ms later, then 10.9 a second.
const typedwhileheld = (ms) => (ms < 500 ? 1 : 2 + Math.floor((ms - 500) / (1000 / 10.9)));
const scriptname = (c) => (c === 32 ? 'space' : c === 27 ? 'esc' : String.fromCharCode(c));

async function openpage(params, ...before) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  for (const script of [scriptedpads, ...before]) await page.evaluateOnNewDocument(script);
  await page.setViewport({ width: 800, height: 600 });
  await web.visit(page, url + web.query(params));
  page.errors = errors;
  return page;
}

test('a game played with controllers alone reads their keys and is the program\'s game',
     { timeout: 120_000 }, async () => {
  const page = await openpage({ seed: 138 });
  await page.waitForFunction('window.quazzles.waiting');
  await page.evaluate(measuretakein);
  const pad = (fn, ...args) => page.evaluate((fn, args) => window.scripted[fn](...args), fn, args);
  const tap = async (i, b, gap) => {
    await pad('button', i, b, true);
    await sleep(60);  // longer than a frame of the display, which is when the page looks
    await pad('button', i, b, false);
    await sleep(gap);
  };
  const hold = async (i, b, ms) => {
    const t0 = await pad('button', i, b, true);
    await sleep(ms);
    return (await pad('button', i, b, false)) - t0;
  };

  await pad('attach', 0);
  // The page listens for controllers now and then, and looks at one once it has shown itself.
  await page.waitForFunction('window.quazzles.controllers > 0', { timeout: 10_000 });
  await tap(0, START, 600);  // the menu's "p": a game begins
  const turnheld = await hold(0, LEFT, 1500);
  await sleep(300);
  // The stick at rest near its dead zone, wobbling, then pushed right and back.
  for (const x of [0.2, 0.35, 0.3, 0.38, 0.33, 0.39, 0.36, 0.1, -0.3, -0.38, -0.2, 0.0]) {
    await pad('stick', 0, x);
    await sleep(80);
  }
  await pad('stick', 0, 0.9);
  await sleep(300);
  await pad('stick', 0, 0);
  await sleep(300);
  for (let i = 0; i < 8; ++i) await tap(0, A, 140);  // fire
  // Held as the controller goes: the turn stops with it.
  const t0 = await pad('button', 0, RIGHT, true);
  await sleep(800);
  const rightheld = (await pad('detach', 0)) - t0;
  await sleep(1000);
  await pad('attach', 1);
  await pad('attach', 2);
  await page.waitForFunction('window.quazzles.controllers === 2', { timeout: 10_000 });
  await tap(1, X, 200);  // reverse
  await tap(1, B, 200);  // thrust
  await tap(2, A, 200);  // fire
  await tap(2, START, 0);  // the pause, where the game waits for a key
  await page.waitForFunction('window.quazzles.waiting');

  const read = await page.evaluate('window.quazzles.read');
  const got = runs(read);
  const show = JSON.stringify(got.map(([c, n]) => [scriptname(c), n]));
  assert.equal(got.length, 8, show);
  assert.equal(got[0][0], 44, show);  // the held turn, at the typematic's pace
  assert.ok(Math.abs(got[0][1] - typedwhileheld(turnheld)) <= 1, `${show} held ${turnheld} ms`);
  // The stick at rest typed nothing before its one push right, shorter than the first repeat.
  assert.deepEqual(got.slice(1, 3), [[46, 1], [32, 8]], show);
  assert.equal(got[3][0], 46, show);  // the turn held as its controller went
  assert.ok(Math.abs(got[3][1] - typedwhileheld(rightheld)) <= 1, `${show} held ${rightheld} ms`);
  assert.deepEqual(got.slice(4), [[122, 1], [97, 1], [32, 1], [112, 1]], show);  // two at once
  // Repeats of the held turn 1 / 10.9 s apart, read in frames of 66 ms.
  const turns = read.filter(([, c]) => c === 44).map(([f]) => f);
  const pace = (turns.at(-1) - turns[1]) / (turns.length - 2) * 66;
  assert.ok(Math.abs(pace - 91.7) < 15, `repeats every ${pace} ms`);

  // The program, given the keys the page's frames read, shows the same paused game.
  const script = '1 p\n' + read.map(([f, c]) => `${f} ${scriptname(c)}\n`).join('');
  const want = web.program({ seed: 138, screenshot: 'want.png' }, script);
  try {
    assert.equal(want.status, 0, want.stderr);
    const diff = web.difference(web.indices(await web.canvasrgb(page)),
                                web.indices(web.readpng(want.read('want.png')).rgb));
    assert.equal(diff, null, diff);
  } finally {
    want.done();
  }

  // Back is Escape: in the pause it ends the game, and the menu waits.
  const frame = await page.evaluate('window.quazzles.frame');
  await tap(2, BACK, 0);
  await page.waitForFunction(`window.quazzles.waiting && window.quazzles.frame === ${frame}`,
                             { timeout: 20_000 });

  // A figure, not a test: from a press's stamp to the game's taking it in.
  const takein = await page.evaluate('window.scripted.takenin');
  const last = new Map(), ms = [];
  for (const [index, mask, after] of takein) {
    if (mask & ~(last.get(index) || 0)) ms.push(after);
    last.set(index, mask);
  }
  ms.sort((a, b) => a - b);
  console.log(`page: press to the keyboard buffer, ${ms.length} presses: ` +
              `median ${ms[ms.length >> 1].toFixed(1)} ms, max ${ms.at(-1).toFixed(1)} ms`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a controller\'s first button press starts the sound, as a key does', async () => {
  const page = await openpage({ seed: 1 }, soundafterthefirstpress);
  await page.waitForFunction('window.quazzles.waiting');
  const notice = () => page.$eval('#notice', (n) => (n.hidden ? '' : n.textContent));
  await sleep(300);
  assert.equal(await notice(), 'press any key');
  await page.evaluate(() => window.scripted.attach(0));
  await page.waitForFunction('window.quazzles.controllers > 0', { timeout: 10_000 });
  await page.evaluate(() => window.scripted.stick(0, 1.0));  // the stick is not a press
  await sleep(300);
  assert.equal(await notice(), 'press any key');
  await page.evaluate(() => window.scripted.button(0, 3, true));
  await page.waitForFunction('document.getElementById("notice").hidden', { timeout: 5_000 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A controller's first press acts within a second whenever it comes: the page listens for one
// all the while it is shown.
for (const after of [1500, 4500]) {
  test(`a controller's first Start, ${after} ms after the menu shows, begins a game within 1 s`, async () => {
    const page = await openpage({ seed: 1 });
    await page.waitForFunction('window.quazzles.waiting');
    await sleep(after);
    const pressed = Date.now();
    await page.evaluate((start) => {
      window.scripted.attach(0);  // a controller shows itself to the browser with a press
      window.scripted.button(0, start, true);
    }, START);
    await page.waitForFunction('window.quazzles.frame >= 1', { timeout: 5_000 });
    const took = Date.now() - pressed;
    assert.ok(took < 1000, `the game began ${took} ms after the press`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
