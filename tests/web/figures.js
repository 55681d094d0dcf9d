// The page's figures (a benchmark, not a test): the site's size, the time from loading the page
// to its first picture, the browser's processor time while the menu waits and while a game
// plays, and screenshots of the page. Usage: node figures.js [folder for the screenshots]
// QZ_BROWSER=firefox for Firefox; QZ_AUTOPLAY=1 lets the sound play without a key;
// QZ_OFFSET=1 (or =only) measures when the page's sound is heard, from a recording of it, over
// QZ_OFFSET_FRAMES frames of a game (180, some 12 s, unless told). QZ_KEPT=1 (or =only): the
// size of a kept game, the time to keep one, and the time from loading the page to a kept
// game taken up, against a fresh page's menu.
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
  // The page's own tasks: Chromium tells them (Firefox's BiDi does not).
  const metrics = async () => (web.firefox ? NaN : (await page.metrics()).TaskDuration);
  const c0 = cputime(pid), t0 = await metrics();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  return { browser: (cputime(pid) - c0) / seconds, page: (await metrics() - t0) / seconds };
}

// When the page's sound is heard: the page plays a game into a private null sink whose monitor
// is recorded, each block of the recording stamped as it arrives; stretches of the program's
// WAV of the same run are found in the recording. The offset is the time a sample is heard less
// the time the page means it to be (the game's clock, the audio's lead and the device's latency
// as the browser tells it). Stretches every half second from the first tone on.
async function audiooffset() {
  const { spawn } = require('node:child_process');
  const R = 44100;
  const browser = await web.launch({ autoplay: true, pulse: true });
  if (!browser.pulse) { await browser.close(); return null; }
  const { server, url } = await web.serve();
  try {
    let script = '1 p\n';
    const frames = +(process.env.QZ_OFFSET_FRAMES || 180);
    for (let f = 3; f < frames + 220; f += 5) script += `${f} space\n${f + 2} .\n`;
    const want = web.program({ seed: 3, frames, wav: 'want.wav' }, script);
    const data = want.read('want.wav');
    want.done();
    const at = data.indexOf('data') + 8;
    const wav = new Int16Array(data.buffer.slice(data.byteOffset + at, data.byteOffset + data.length));

    const rec = spawn('parec', ['-d', 'null.monitor', '--raw', '--format=s16le', `--rate=${R}`,
                                '--channels=1', '--latency-msec=5'],
                      { env: { ...process.env, PULSE_SERVER: browser.pulse.address } });
    const blocks = [];
    const stamps = [];  // [samples recorded, when the first of them was heard]
    let got = 0;
    rec.stdout.on('data', (b) => {
      const t = performance.timeOrigin + performance.now();
      blocks.push(b);
      got += b.length / 2;
      stamps.push([got, t - got * 1000 / R]);
    });
    // When the recording's sample i was heard: the least delayed block within two seconds of
    // it gives the clock, so that a sound server whose clock runs at its own rate is followed.
    const heardat = (i) => {
      let base = Infinity;
      for (const [n, t0] of stamps) if (Math.abs(n - i) <= 2 * R) base = Math.min(base, t0);
      if (base === Infinity) for (const [, t0] of stamps) base = Math.min(base, t0);
      return base + i * 1000 / R;
    };
    await new Promise((r) => setTimeout(r, 1000));
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => { window.quazzlesTap = { chunks: [], tones: [] }; });
    await page.goto(url + web.query({ seed: 3, frames, keys: script }));
    // Looked at now and then, since one wait of the browser's may last only three minutes.
    for (const end = Date.now() + 60_000 + frames * 100; ;) {
      // a long game may end in the menu, its key script typed out, as the program's run does
      if (await page.evaluate('window.quazzles.ended || (window.quazzles.waiting && window.quazzles.frame > 200)')) break;
      if (Date.now() > end) throw new Error('the game did not end');
      await new Promise((r) => setTimeout(r, 500));
    }
    await new Promise((r) => setTimeout(r, 1000));
    const tap = await page.evaluate(() => ({ zero: performance.timeOrigin + quazzlesTap.zero,
      lead: quazzlesTap.lead, device: quazzlesTap.device, audio: window.quazzles.audio }));
    await page.close();
    rec.kill();
    const all = Buffer.concat(blocks);
    const heard = new Int16Array(all.buffer.slice(all.byteOffset, all.byteOffset + (all.length & ~1)));

    // Where a stretch of the WAV lies in the recording, near where it is meant to be: each
    // stretch begins 10 ms of silence before a tone starts, so that no tone's period can be
    // mistaken for another.
    const offsets = [];
    const N = 2048, QUIET = 441;
    let lastk = -R;
    for (let k = QUIET; k + N < wav.length && offsets.length < frames / 3; ++k) {
      if (wav[k] === 0 || wav[k - 1] !== 0 || k - lastk < R / 4) continue;
      let quiet = true;
      for (let j = k - QUIET; quiet && j < k; ++j) quiet = wav[j] === 0;
      if (!quiet) continue;
      lastk = k;
      const s0 = k - QUIET;
      const meant = tap.zero + tap.lead + tap.device + s0 * 1000 / R;
      let guess = Math.round((meant - heardat(0)) * R / 1000);
      guess += Math.round((meant - heardat(guess)) * R / 1000);
      let best = -1, bestlag = 0;
      for (let lag = -R / 10; lag <= R / 10; ++lag) {
        const i = guess + lag;
        if (i < 0 || i + N > heard.length) continue;
        let dot = 0, e = 0;
        for (let j = 0; j < N; ++j) { dot += wav[s0 + j] * heard[i + j]; e += heard[i + j] * heard[i + j]; }
        const score = e ? dot / Math.sqrt(e) : 0;
        if (score > best) { best = score; bestlag = lag; }
      }
      if (best <= 0) continue;
      // How alike the stretch and what was heard there are: 1 when they are the same samples.
      let ew = 0;
      for (let j = 0; j < N; ++j) ew += wav[s0 + j] * wav[s0 + j];
      offsets.push([s0 / R, (bestlag * 1000) / R, best / Math.sqrt(ew)]);
    }
    // The sound server's clock against the page's, from the least delayed block of each 2 s.
    const lows = [];
    for (let i = 0; i + 2 * R <= got; i += 2 * R) {
      let low = Infinity;
      for (const [n, t0] of stamps) if (n > i && n <= i + 2 * R) low = Math.min(low, t0);
      if (low < Infinity) lows.push([(i + R) / R, low]);
    }
    const mx = lows.reduce((a, [x]) => a + x, 0) / lows.length, my = lows.reduce((a, [, y]) => a + y, 0) / lows.length;
    const slope = lows.reduce((a, [x, y]) => a + (x - mx) * (y - my), 0) / lows.reduce((a, [x]) => a + (x - mx) ** 2, 0);
    return { offsets, device: tap.device, audio: tap.audio, drift: slope };
  } finally {
    await browser.close();
    server.close();
  }
}

// A game played a few seconds, kept 10 times as the page keeps it when hidden, then taken up
// by 5 new pages (each kept again as it goes), and 5 fresh pages of a profile of their own.
async function keptfigures(browser, url) {
  const page = await browser.newPage();
  await web.visit(page, url + '?seed=5');
  await page.waitForFunction('window.quazzles.waiting');
  await page.keyboard.press('p');
  for (let i = 0; i < 20; ++i) {
    await new Promise((r) => setTimeout(r, 150));
    await page.keyboard.press(i % 2 ? ' ' : '.');
  }
  const keeps = [];
  for (let i = 0; i < 10; ++i) {
    await new Promise((r) => setTimeout(r, 300));
    keeps.push(await page.evaluate(() => {
      const t0 = performance.now();
      const at = Module._qz_page_keep();
      const t1 = performance.now();
      window.dispatchEvent(new Event('pagehide'));  // the whole keep: the bytes, base64, the storage
      const t2 = performance.now();
      const h = Module.HEAPU8;
      return { bytes: h[at] | h[at + 1] << 8 | h[at + 2] << 16, chars: localStorage.getItem('quazzles-kept').length,
               game: t1 - t0, whole: t2 - t1 };
    }));
  }
  await page.close();
  console.log(`kept game: ${keeps[0].bytes} bytes, ${keeps[0].chars} characters in localStorage; ` +
              `kept in ${median(keeps.map((k) => k.whole)).toFixed(2)} ms (median of 10; the game's ` +
              `bytes ${median(keeps.map((k) => k.game)).toFixed(2)} ms of it)`);
  const held = 'press a key to go on, Esc to start afresh';
  const takeups = [], fresh = [];
  for (let i = 0; i < 5; ++i) {
    const p = await browser.newPage();
    await p.goto(url + '?seed=5');
    await p.waitForFunction((h) => document.getElementById('notice').textContent === h, {}, held);
    takeups.push(await p.evaluate(() => performance.now()));
    await p.close();
  }
  for (let i = 0; i < 5; ++i) {
    const context = web.webkit ? null : await browser.createBrowserContext();
    const p = await (context || browser).newPage();
    await p.goto(url + '?seed=5');
    await p.waitForFunction('window.quazzles.waiting');
    fresh.push(await p.evaluate(() => performance.now()));
    await p.close();
    await context?.close();
  }
  console.log(`kept game taken up: ${median(takeups).toFixed(0)} ms from loading the page to its hold ` +
              `(median of 5), a fresh page's menu ${median(fresh).toFixed(0)} ms`);
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (x) => (Number.isNaN(x) ? 'n/a' : (100 * x).toFixed(1) + ' %');

(async () => {
  // QZ_ISOLATED=1: served cross-origin isolated.
  const { server, url } = await web.serve({ isolated: !!process.env.QZ_ISOLATED });
  const browser = await web.launch({ autoplay: !!process.env.QZ_AUTOPLAY });
  try {
    if (process.env.QZ_OFFSET) {
      const o = await audiooffset();
      if (!o) console.log('audio offset: no PulseAudio to record from');
      else {
        const ms = o.offsets.map(([, d]) => d);
        console.log(`audio offset (heard less meant; the device's latency the page takes: ${o.device.toFixed(1)} ms; ` +
                    `the page's own count: ${JSON.stringify(o.audio)}): ` +
                    `${ms.length} stretches, ${Math.min(...ms).toFixed(1)} to ${Math.max(...ms).toFixed(1)} ms, ` +
                    `median ${median(ms).toFixed(1)} ms; the sound server's clock ` +
                    `${(o.drift * 1000).toFixed(0)} ppm off the page's; the least alike stretch ` +
                    `${Math.min(...o.offsets.map(([, , a]) => a)).toFixed(4)} (1: the same); by second: ` +
                    o.offsets.map(([t, d, a]) => `${t.toFixed(1)}:${d.toFixed(1)}` +
                                               (a < 0.99 ? `(alike ${a.toFixed(3)})` : '')).join(' '));
      }
      if (process.env.QZ_OFFSET === 'only') return;
    }
    if (process.env.QZ_KEPT) {
      await keptfigures(browser, url);
      if (process.env.QZ_KEPT === 'only') return;
    }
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
        // announced, as a browser does, to whoever listens for controllers
        const add = window.addEventListener;
        window.addEventListener = function (type, listener, ...rest) {
          add.call(this, type, listener, ...rest);
          if (type === 'gamepadconnected') setTimeout(() => {
            const e = new Event(type);
            e.gamepad = pad;
            window.dispatchEvent(e);
          });
        };
      });
      await p.goto(url + '?seed=1&volume=0');
      await p.waitForFunction('window.quazzles.waiting && window.quazzles.controllers > 0');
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
      const p = await phone.$('#touch button[title="p"]:not([hidden])');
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
