// Offline play and installing, in real headless Chromium: a page opened once plays again with
// the server gone, and the manifest gives the PNG icons a phone installs the page with.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const web = require('./web');

test('the page opened once plays offline', async () => {
  const { server, url } = await web.serve();
  const browser = await web.launch(['--autoplay-policy=no-user-gesture-required']);
  try {
    const page = await browser.newPage();
    await page.goto(url + '?seed=1');
    await page.waitForFunction('window.quazzles.waiting');
    await page.evaluate(() => navigator.serviceWorker.ready);
    // the server gone and the network off: nothing but what the browser kept
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    await page.setOfflineMode(true);
    await page.reload();
    await page.waitForFunction('window.quazzles.waiting');
    await page.keyboard.press('i');
    await page.waitForFunction('window.quazzles.waiting');
    const want = web.program({ seed: 1, screenshot: 'want.png' }, '1 i\n');
    try {
      const diff = web.difference(web.indices(await web.canvasrgb(page)),
                                  web.indices(web.readpng(want.read('want.png')).rgb));
      assert.equal(diff, null, diff);
    } finally {
      want.done();
    }
  } finally {
    await browser.close();
    server.close();
  }
});

test('the manifest names PNG icons of 192 and 512 pixels, as they are', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(web.site, 'manifest.webmanifest')));
  for (const size of [192, 512]) {
    const icon = manifest.icons.find((i) => i.sizes === `${size}x${size}`);
    assert.ok(icon, `no ${size} px icon`);
    assert.equal(icon.type, 'image/png');
    const png = web.readpng(fs.readFileSync(path.join(web.site, icon.src)));
    assert.deepEqual([png.width, png.height], [size, size]);
  }
});
