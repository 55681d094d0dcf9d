// The game outlives the tab: a game left (the page reloaded, or hidden and closed and opened
// again in the same profile) is taken up where it was, held until a key, and goes on to the
// pictures of a run never left; a replay neither takes it up nor overwrites it; a kept game
// this build cannot read is refused, saying why, and the page starts at the menu; Esc at the
// hold starts afresh and forgets it.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const web = require('./web');

const { picture, programpicture } = web;

const KEY = 'quazzles-kept';
let server, url, browser;

test.before(async () => {
  ({ server, url } = await web.serve());
  browser = await web.launch();
});
test.after(async () => {
  await browser?.close();
  server?.close();
});

// A profile of its own: a browser context, or a browser of its own where there is none.
async function profile() {
  const b = web.webkit ? await web.launch() : await browser.createBrowserContext();
  const pages = [];
  return {
    async open(where) {
      const page = await b.newPage();
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(e.message));
      await page.setViewport({ width: 800, height: 600 });
      if (where) await page.goto(where);
      pages.push(page);
      return page;
    },
    close: () => b.close(),
  };
}

const notice = (page) => page.evaluate(() => {
  const n = document.getElementById('notice');
  return n.hidden ? '' : n.textContent;
});
const kept = (page) => page.evaluate((k) => localStorage.getItem(k), KEY);
const HELD = 'press a key to go on, Esc to start afresh';

// Hidden as a phone hides a tab it is about to drop: the page reads it as each change comes.
function hide() {
  Object.defineProperty(Document.prototype, 'hidden', { get: () => true, configurable: true });
  Object.defineProperty(Document.prototype, 'visibilityState', { get: () => 'hidden', configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
}

// A game of a few keys, each pressed inside a frame, as a script's key of that frame; left
// once the game has gone on a while after the last.
const options = { seed: 5, 'frame-ms': 200, frames: 45 };
async function play(page) {
  await page.waitForFunction('window.quazzles.waiting', { timeout: 60_000 });
  await page.keyboard.press('p');
  const pressed = [];
  for (const [key, from] of [[',', 3], [' ', 5], ['.', 8], [' ', 10]]) {
    await page.waitForFunction(`window.quazzles.frame >= ${from}`);
    const frame = await page.evaluate('window.quazzles.frame');
    await page.keyboard.press(key);
    assert.equal(await page.evaluate('window.quazzles.frame'), frame, 'pressed within a frame');
    pressed.push([key === ' ' ? 'space' : key, frame]);
  }
  await page.waitForFunction('window.quazzles.frame >= 16');
  return '1 p\n' + pressed.map(([k, f]) => `${f} ${k}\n`).join('');
}

const leavings = [
  { name: 'the page reloaded', async leave(p, page) { await page.reload(); return page; } },
  { name: 'the tab hidden and dropped, a new one opened', async leave(p, page) {
    await page.evaluate(hide);
    const was = await kept(page);
    await page.close();
    // a replay in between neither takes the game up nor overwrites it
    const replay = await p.open(url + web.query({ keys: '1 p\n', frames: 3, 'frame-ms': 0 }));
    await replay.waitForFunction('window.quazzles.ended', { timeout: 60_000 });
    assert.notEqual(await notice(replay), HELD);
    assert.equal(await kept(replay), was);
    await replay.close();
    return p.open(url + web.query(options));
  } },
];

for (const c of leavings) {
  test(`a game left (${c.name}) goes on where it was, to the same pictures`, async () => {
    const p = await profile();
    try {
      let page = await p.open(url + web.query(options));
      const script = await play(page);
      const left = await page.evaluate('window.quazzles.frame');
      page = await c.leave(p, page);
      await page.waitForFunction((h) => document.getElementById('notice').textContent === h,
                                 { timeout: 60_000 }, HELD);
      const back = await page.evaluate('window.quazzles.frame');
      assert.ok(back >= left - 1 && back <= left + 1, `left at frame ${left}, back at ${back}`);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(await page.evaluate('window.quazzles.frame'), back, 'held until a key');
      await page.keyboard.press('x');
      await page.waitForFunction('window.quazzles.ended', { timeout: 60_000 });
      assert.equal(await page.evaluate('window.quazzles.frame'), options.frames);
      const diff = web.difference(await picture(page), programpicture(options, script));
      assert.equal(diff, null, diff);
      assert.equal(await kept(page), null, 'a run that has ended is kept no more');
      assert.deepEqual(page.errors, []);
    } finally {
      await p.close();
    }
  });
}

// Games kept by the builds before, each with the options of its run, the key script that
// played it and the frame it was left at: every later build takes them up and goes on to the
// pictures of the run never left.
const KEPT = path.join(__dirname, 'kept');
for (const name of fs.readdirSync(KEPT).filter((n) => n.endsWith('.json.gz')).sort()) {
  test(`a game kept by an earlier build (${name}) goes on as it would have there`, async () => {
    const c = JSON.parse(zlib.gunzipSync(fs.readFileSync(path.join(KEPT, name))));
    const p = await profile();
    try {
      const page = await p.open(url + 'icon.svg');
      await page.evaluate((k, v) => localStorage.setItem(k, v), KEY, c.stored);
      await page.goto(url + web.query(c.options));
      await page.waitForFunction((h) => document.getElementById('notice').textContent === h,
                                 { timeout: 60_000 }, HELD);
      const back = await page.evaluate('window.quazzles.frame');
      assert.ok(Math.abs(back - c.frame) <= 1, `kept at frame ${c.frame}, back at ${back}`);
      await page.keyboard.press('x');
      await page.waitForFunction('window.quazzles.ended', { timeout: 60_000 });
      const diff = web.difference(await picture(page), programpicture(c.options, c.keys));
      assert.equal(diff, null, diff);
    } finally {
      await p.close();
    }
  });
}

// What the storage may hold that this build cannot take up: the page starts at the menu and
// says why, and the kept game goes.
function state(format, damage) {
  const b = new Uint8Array(64);
  b.set([...'QZPAGE\n'].map((c) => c.charCodeAt(0)));
  new DataView(b.buffer).setUint32(8, format, true);
  new DataView(b.buffer).setUint32(12, damage === 'short' ? 80 : 64, true);
  return JSON.stringify({ args: ['--seed=1'], state: Buffer.from(b).toString('base64') });
}
const unreadable = [
  { name: 'a damaged game', stored: state(1), says: 'it is damaged' },
  { name: 'a game cut short', stored: state(1, 'short'), says: 'it is cut short' },
  { name: 'a game of a later version', stored: state(2), says: 'it was kept by a later version of the page' },
  { name: 'something else', stored: '{"args": 1}', says: 'it is not a kept game of this page' },
];
for (const c of unreadable) {
  test(`${c.name} in the storage: the page starts at the menu and says why`, async () => {
    const p = await profile();
    try {
      // put there from a file of the site that is not the page, which would keep its own game
      const page = await p.open(url + 'icon.svg');
      await page.evaluate((k, v) => localStorage.setItem(k, v), KEY, c.stored);
      await page.goto(url + web.query({ seed: 1 }));
      await page.waitForFunction('window.quazzles.waiting', { timeout: 60_000 });
      assert.equal(await page.$eval('#messages', (m) => m.textContent),
                   'quazzles: the kept game is set aside: ' + c.says);
      const diff = web.difference(await picture(page), programpicture({ seed: 1 }));
      assert.equal(diff, null, diff);
      assert.equal(await kept(page), null);
    } finally {
      await p.close();
    }
  });
}

test('Esc at the hold of a kept game starts afresh and forgets it', async () => {
  const p = await profile();
  try {
    const page = await p.open(url + web.query({ seed: 1 }));
    await page.waitForFunction('window.quazzles.waiting', { timeout: 60_000 });
    await page.keyboard.press('p');
    await page.waitForFunction('window.quazzles.frame >= 5');
    await page.reload();
    await page.waitForFunction((h) => document.getElementById('notice').textContent === h,
                               { timeout: 60_000 }, HELD);
    await page.keyboard.press('Escape');
    await page.waitForFunction('window.quazzles.waiting && window.quazzles.frame === 0');
    assert.equal(await kept(page), null);
    const diff = web.difference(await picture(page), programpicture({ seed: 1 }));
    assert.equal(diff, null, diff);
    await page.reload();
    await page.waitForFunction('window.quazzles.waiting', { timeout: 60_000 });
    assert.notEqual(await notice(page), HELD);
  } finally {
    await p.close();
  }
});
