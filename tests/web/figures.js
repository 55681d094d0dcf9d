// The page's figures (a benchmark, not a test): the site's size, the time from loading the page
// to its first picture, the browser's processor time while the menu waits and while a game
// plays, and screenshots of the page. Usage: node figures.js [folder for the screenshots]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const web = require('./web');

const shots = process.argv[2];
const LOADS = 10, SECONDS = 10;

function sitesize() {
  let plain = 0, gzipped = 0;
  for (const f of fs.readdirSync(web.site, { recursive: true })) {
    if (fs.statSync(path.join(web.site, f)).isDirectory()) continue;
    const data = fs.readFileSync(path.join(web.site, f));
    plain += data.length;
    gzipped += zlib.gzipSync(data, { level: 9 }).length;
  }
  return { plain, gzipped };
}

// The processor time of every process of the browser, in seconds, from /proc.
function cputime(pid) {
  const ticks = 100;  // USER_HZ
  let total = 0;
  const children = (p) => {
    try {
      return fs.readFileSync(`/proc/${p}/task/${p}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
    } catch (e) { return []; }
  };
  const walk = (p) => {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(f[11]) + Number(f[12])) / ticks;  // utime, stime
    } catch (e) { /* gone meanwhile */ }
    for (const c of children(p)) walk(c);
  };
  walk(pid);
  return total;
}

async function busy(browser, page, seconds) {
  const pid = browser.process().pid;
  const metrics = async () => (await page.metrics()).TaskDuration;
  const c0 = cputime(pid), t0 = await metrics();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  return { browser: (cputime(pid) - c0) / seconds, page: (await metrics() - t0) / seconds };
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (x) => (100 * x).toFixed(1) + ' %';

(async () => {
  const { server, url } = await web.serve();
  const browser = await web.launch(process.env.QZ_AUTOPLAY ? ['--autoplay-policy=no-user-gesture-required'] : []);
  try {
    const size = sitesize();
    console.log(`site: ${size.plain} bytes, ${size.gzipped} gzipped`);

    const times = [];
    for (let i = 0; i < LOADS; ++i) {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(() => {
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...a) {
          if (window.firstpicture === undefined) window.firstpicture = performance.now();
          return put.apply(this, a);
        };
      });
      await page.goto(url + '?seed=1');
      await page.waitForFunction('window.firstpicture !== undefined');
      times.push(await page.evaluate('window.firstpicture'));
      await page.close();
    }
    console.log(`first picture: median ${median(times).toFixed(1)} ms of ${LOADS} loads ` +
                `(${Math.min(...times).toFixed(1)} to ${Math.max(...times).toFixed(1)})`);

    // Each in a page of its own, measured once it has settled.
    const fresh = async (where) => {
      const p = await browser.newPage();
      await p.setViewport({ width: 1280, height: 1000 });
      await p.goto(where);
      if (where.startsWith(url)) await p.waitForFunction('window.quazzles.waiting');
      await new Promise((r) => setTimeout(r, 3000));
      return p;
    };
    for (const [what, where] of [['a blank page', 'about:blank'],
                                 ['menu waiting (no sound)', url + '?seed=1&volume=0'],
                                 ['menu waiting', url + '?seed=1']]) {
      const p = await fresh(where);
      const b = await busy(browser, p, SECONDS);
      console.log(`${what}: browser ${pct(b.browser)} of a core, page's tasks ${pct(b.page)}`);
      if (shots && what === 'menu waiting') await p.screenshot({ path: path.join(shots, 'menu.png') });
      await p.close();
    }

    {
      // With a game controller there (a scripted one of the standard mapping), which the page
      // looks at once a frame of the display.
      const p = await browser.newPage();
      await p.setViewport({ width: 1280, height: 1000 });
      await p.evaluateOnNewDocument(() => {
        const pad = { index: 0, id: 'Scripted pad', connected: true, mapping: 'standard',
                      timestamp: 0, axes: [0, 0, 0, 0],
                      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
        Object.defineProperty(navigator, 'getGamepads', { value: () => [pad] });
      });
      await p.goto(url + '?seed=1&volume=0');
      await p.waitForFunction('window.quazzles.waiting');
      await new Promise((r) => setTimeout(r, 3000));
      const b = await busy(browser, p, SECONDS);
      console.log(`menu waiting (no sound), a controller there: browser ${pct(b.browser)} of a ` +
                  `core, page's tasks ${pct(b.page)}`);
      await p.close();
    }

    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 1000 });
    // A game that goes on: fire and turn all the time, never wait for a key.
    let script = '1 p\n';
    for (let f = 3; f < 1500; f += 6) script += `${f} space\n${f + 1} .\n`;
    await page.goto(url + web.query({ seed: 3, keys: script }));
    await page.waitForFunction('window.quazzles.frame >= 30');
    const b = await busy(browser, page, SECONDS);
    console.log(`game playing: browser ${pct(b.browser)} of a core, page's tasks ${pct(b.page)}` +
                ` (audio: ${JSON.stringify(await page.evaluate('window.quazzles.audio || null'))})`);
    if (shots) await page.screenshot({ path: path.join(shots, 'game.png') });

    if (shots) {
      // The touch buttons, with touch emulated (a phone's screen on its side).
      const phone = await browser.newPage();
      await phone.setViewport({ width: 915, height: 412, hasTouch: true, isMobile: true,
                                deviceScaleFactor: 2 });
      await phone.goto(url + '?seed=1');
      await phone.waitForFunction('window.quazzles.waiting');
      await phone.touchscreen.tap(400, 100);
      await phone.waitForFunction(() => !document.getElementById('touch').hidden);
      await phone.screenshot({ path: path.join(shots, 'touch-menu.png') });
      const p = await phone.$('#touch-menu button:nth-child(2)');  // "p"
      await p.tap();
      await phone.waitForFunction('window.quazzles.frame >= 5');
      await new Promise((r) => setTimeout(r, 600));
      await phone.screenshot({ path: path.join(shots, 'touch-play.png') });
      await phone.close();

      // Full screen, from the page's button.
      const full = await browser.newPage();
      await full.setViewport({ width: 1280, height: 1000 });
      await full.goto(url + '?seed=1');
      await full.waitForFunction('window.quazzles.waiting');
      await full.click('#fullscreen');
      await full.waitForFunction('document.fullscreenElement !== null', { timeout: 5000 })
        .catch(() => console.log('full screen: not granted in headless Chromium'));
      await new Promise((r) => setTimeout(r, 500));
      await full.screenshot({ path: path.join(shots, 'fullscreen.png') });
      console.log(`full screen: ${await full.evaluate('!!document.fullscreenElement')}, ` +
                  `canvas ${await full.$eval('#screen', (c) => c.style.width + ' x ' + c.style.height)}`);
      await full.close();
    }
    await page.close();
  } finally {
    await browser.close();
    server.close();
  }
})();
