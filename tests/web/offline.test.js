// Offline play and installing, in real headless Chromium: a page opened once plays again with
// the server gone, and the manifest gives the PNG icons a phone installs the page with.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const web = require('./web');

const sources = path.resolve(__dirname, '..', '..', 'src', 'platform', 'backends', 'web');

test('the page opened once plays offline', async () => {
  const { server, url } = await web.serve();
  const browser = await web.launch();
  try {
    const page = await browser.newPage();
    await page.goto(url + '?seed=1');
    await page.waitForFunction('window.quazzles.waiting');
    await page.evaluate(() => navigator.serviceWorker.ready);
    // the server gone and the network off: nothing but what the browser kept
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    if (!web.webkit) await page.setOfflineMode(true);  // WebKit: the server gone is enough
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

test('a new build replaces the cache of the one before', async () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-site-'));
  fs.cpSync(web.site, copy, { recursive: true });
  const { server, url } = await web.serve({ folder: copy });
  const browser = await web.launch();
  try {
    const page = await browser.newPage();
    await page.goto(url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const [before] = await page.evaluate(() => caches.keys());
    // a build that changes one file writes the worker again, as the build does
    fs.appendFileSync(path.join(copy, 'page', 'layout.js'), '\n// the next build\n');
    execFileSync('cmake', [`-DSITE=${copy}`, `-DTEMPLATE=${sources}/service-worker.js.in`,
                           `-DOUTPUT=${copy}/service-worker.js`, '-P', `${sources}/worker.cmake`]);
    await page.reload();
    await page.waitForFunction(async (old) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] !== old;
    }, { polling: 100 }, before);
    const kept = await page.evaluate(async () =>
      (await (await caches.match('page/layout.js')).text()).includes('the next build'));
    assert.ok(kept, 'the new cache holds the new file');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(copy, { recursive: true, force: true });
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

// Two builds served in turn: the load after the second is served is wholly the second, each
// file the page runs (the page, its modules, the program) marked with its build.
test('a new build is taken whole on the next load',
     async () => {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-site-'));
  fs.cpSync(web.site, copy, { recursive: true });
  const scripts = ['quazzles.js', ...fs.readdirSync(path.join(copy, 'page')).map((f) => 'page/' + f)];
  const build = (name) => {
    for (const f of scripts)
      fs.writeFileSync(path.join(copy, f), fs.readFileSync(path.join(web.site, f), 'utf8') +
                       `\n;(window.qzbuilds ||= []).push('${name} ${f}');\n`);
    fs.writeFileSync(path.join(copy, 'index.html'), fs.readFileSync(path.join(web.site, 'index.html'),
      'utf8').replace('<head>', `<head><script>(window.qzbuilds ||= []).push('${name} index.html')</script>`));
    execFileSync('cmake', [`-DSITE=${copy}`, `-DTEMPLATE=${sources}/service-worker.js.in`,
                           `-DOUTPUT=${copy}/service-worker.js`, '-P', `${sources}/worker.cmake`]);
  };
  const builds = (page) => page.evaluate(() => (window.qzbuilds || []).slice().sort());
  const wholly = (name) => ['index.html', ...scripts].map((f) => `${name} ${f}`).sort();
  build('first');
  const { server, url } = await web.serve({ folder: copy });
  const browser = await web.launch();
  try {
    const page = await browser.newPage();
    await page.goto(url + '?seed=1');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();  // now under the worker
    await page.waitForFunction('window.quazzles.waiting && navigator.serviceWorker.controller');
    assert.deepEqual(await builds(page), wholly('first'));
    const [first] = await page.evaluate(() => caches.keys());
    build('second');
    await page.reload();
    await page.waitForFunction('window.quazzles.waiting');
    assert.deepEqual(await builds(page), wholly('second'));
    // and the second's worker keeps it for the loads after, offline too
    await page.waitForFunction(async (old) => {
      const names = await caches.keys();
      return names.length === 1 && names[0] !== old;
    }, { polling: 100 }, first);
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    if (!web.webkit) await page.setOfflineMode(true);  // WebKit: the server gone is enough
    await page.reload();
    await page.waitForFunction('window.quazzles.waiting');
    assert.deepEqual(await builds(page), wholly('second'));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});
