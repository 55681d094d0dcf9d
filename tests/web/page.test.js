// The page in real headless Chromium: the same game as the program, to the pixel, with keys
// from the page's keyboard, the speaker's samples as the renderer makes them, and the command
// line's checks for its query.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const web = require('./web');

let server, url, browser;

test.before(async () => {
  ({ server, url } = await web.serve());
  browser = await web.launch(['--autoplay-policy=no-user-gesture-required']);
});
test.after(async () => {
  await browser?.close();
  server?.close();
});

async function open(params, before) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (before) await page.evaluateOnNewDocument(before);
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(url + web.query(params));
  page.errors = errors;
  return page;
}

function lines(pairs) {
  return pairs.map(([f, k]) => `${f} ${k}\n`).join('');
}
function every(from, to, step, key) {
  const out = [];
  for (let f = from; f < to; f += step) out.push([f, key]);
  return out;
}
const sorted = (pairs) => pairs.sort((a, b) => a[0] - b[0]);

// Each case: the page after ?seed&keys&frames has ended (or, without frames, waits for a key)
// against the program's --screenshot of the same run.
const pictures = [
  { name: 'the menu', seed: 1, script: undefined },
  { name: 'the instructions', seed: 1, script: '1 i\n' },
  { name: 'a game with shots and a split', seed: 5, frames: 17,
    script: lines(sorted([[1, 'p'], ...every(3, 40, 4, 'space'), ...every(5, 40, 9, '.')])) },
  { name: 'a death', seed: 5, frames: 20, framems: 0, script: '1 p\n' },
  { name: 'the magic bubble', seed: 5, frames: 14, framems: 0,
    script: '1 c\n1 5\n1 0\n1 enter\n1 p\n10 p\n10+ o\n' },
  { name: 'a game over', seed: 7, frames: 462, framems: 0, script: '1 p\n' },
];

for (const c of pictures) {
  test(`the page shows ${c.name} as the program does, to the pixel`, async () => {
    const options = { seed: c.seed };
    if (c.frames) options.frames = c.frames;
    if (c.framems !== undefined) options['frame-ms'] = c.framems;
    const want = web.program({ ...options, screenshot: 'want.png' }, c.script);
    try {
      assert.equal(want.status, 0, want.stderr);
      const params = { ...options };
      if (c.script !== undefined) params.keys = c.script;
      const page = await open(params);
      await page.waitForFunction(c.frames ? 'window.quazzles.ended' : 'window.quazzles.waiting',
                                 { timeout: 120_000 });
      const got = web.indices(await web.canvasrgb(page));
      const png = web.readpng(want.read('want.png'));
      const diff = web.difference(got, web.indices(png.rgb));
      assert.equal(diff, null, diff);
      if (c.frames) assert.equal(await page.evaluate('window.quazzles.frame'), c.frames);
      assert.deepEqual(page.errors, []);
      await page.close();
    } finally {
      want.done();
    }
  });
}
