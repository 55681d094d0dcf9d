// WebKit (WebKitGTK's MiniBrowser under a private Xvfb) driven over classic WebDriver, which
// its driver speaks rather than BiDi: a small client of the few calls the page's tests make,
// shaped as puppeteer's browser and page so that the same tests drive it. A script before the
// page's own, which classic WebDriver cannot run, comes in the page itself, from a server of
// its own in front of the tests' (beforeserver). What else it cannot do (the browser's console, the network off) is missing here,
// and the tests that need it say so and are skipped. WebKitGTK takes no touch
// over WebDriver: a finger is its pointer, the page told of the touch first.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const { spawn, spawnSync } = require('node:child_process');
const { readpng } = require('./png');

const MINIBROWSER_DIRS = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1',
                          '/usr/libexec/webkit2gtk-4.1'];

function onpath(name) {
  const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : null;
}
function minibrowser() {
  if (process.env.QZ_MINIBROWSER) return process.env.QZ_MINIBROWSER;
  for (const d of MINIBROWSER_DIRS) if (fs.existsSync(`${d}/MiniBrowser`)) return `${d}/MiniBrowser`;
  throw new Error('no MiniBrowser of WebKitGTK (Debian package libwebkit2gtk-4.1-0; set QZ_MINIBROWSER)');
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A server in front of the one at `target` that puts `script` first in each page it serves.
// Each is an origin of its own, which no worker or storage of an earlier page has reached.
async function beforeserver(target, script) {
  const tag = `<script>${script.replaceAll('</script', '<\\/script')}</script>`;
  const server = http.createServer(async (req, res) => {
    try {
      const r = await fetch(new URL(req.url, target), { redirect: 'manual' });
      const headers = {};
      r.headers.forEach((v, k) => {
        if (!['content-length', 'content-encoding', 'transfer-encoding', 'connection'].includes(k)) headers[k] = v;
      });
      let body = Buffer.from(await r.arrayBuffer());
      if ((r.headers.get('content-type') || '').startsWith('text/html'))
        body = Buffer.from(body.toString('utf8').replace('<head>', () => '<head>' + tag));
      res.writeHead(r.status, headers).end(body);
    } catch (e) {
      res.writeHead(502).end(String(e));
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return server;
}

// A display of its own: Xvfb picks a free number and tells it.
function xvfb() {
  const bin = onpath('Xvfb');
  if (!bin) throw new Error('no Xvfb on PATH (Debian package xvfb)');
  const child = spawn(bin, ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve({ display: ':' + text.trim(), stop: () => child.kill() });
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it had a display`)));
  });
}
function freeport() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The WebDriver keys for puppeteer's names of them.
const KEYS = { Escape: '\uE00C', Enter: '\uE007', Backspace: '\uE003', Tab: '\uE004', Alt: '\uE00A',
  Control: '\uE009', Shift: '\uE008', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011',
  Insert: '\uE016', Delete: '\uE017', F1: '\uE031', F2: '\uE032' };
const keyvalue = (k) => KEYS[k] ?? k;

// A function or an expression, and its arguments, as a script that hands back what it gives
// (awaited) to WebDriver's callback.
function script(fn, args) {
  const body = typeof fn === 'function' ? `(${fn})` : `(() => (${fn}))`;
  return `const done = arguments[arguments.length - 1];
    const args = Array.prototype.slice.call(arguments, 0, -1);
    Promise.resolve().then(() => ${body}.apply(null, args))
      .then((v) => { try { done({ ok: JSON.parse(JSON.stringify(v ?? null)) }); } catch (e) { done({ ok: null }); } },
            (e) => done({ error: String(e && e.stack || e) }));`;
}

class Page {
  constructor(browser, handle) {
    this.browser = browser;
    this.handle = handle;
    this.befores = [];
    this.keyboard = {
      press: (k) => this.keys([['keyDown', k], ['keyUp', k]]),
      down: (k) => this.keys([['keyDown', k]]),
      up: (k) => this.keys([['keyUp', k]]),
    };
    this.touchscreen = {
      tap: (x, y) => this.touch([['pointerMove', x, y], ['pointerDown'], ['pause', 30], ['pointerUp']]),
      touchStart: (x, y) => this.touch([['pointerMove', x, y], ['pointerDown']]),
      touchEnd: () => this.touch([['pointerUp']]),
    };
  }
  async call(method, path, body) {
    await this.browser.focus(this);
    return this.browser.call(method, path, body);
  }
  on() {}  // the page's own errors are not told over classic WebDriver
  // Run before the page's own scripts at each load from now: the tests' server puts it in the
  // page it serves under a path of its own (befores), as the page's first script.
  async evaluateOnNewDocument(fn) {
    this.befores.push(typeof fn === 'string' ? fn : `(${fn})();`);
  }
  async setViewport({ width, height }) {
    // The window's size less what its frame takes: the view is then width x height.
    await this.call('POST', '/window/rect', { width, height });
    for (let i = 0; i < 3; ++i) {
      const [w, h] = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
      if (w === width && h === height) break;
      const r = await this.call('GET', '/window/rect');
      await this.call('POST', '/window/rect', { width: r.width + width - w, height: r.height + height - h });
    }
  }
  async goto(url) {
    if (this.befores.length) {
      const u = new URL(url);
      const server = await beforeserver(u.origin, this.befores.join('\n'));
      this.browser.servers.push(server);
      u.port = server.address().port;
      url = u.href;
    }
    await this.call('POST', '/url', { url });
  }
  async reload() {
    await this.call('POST', '/refresh', {});
  }
  async evaluate(fn, ...args) {
    const r = await this.call('POST', '/execute/async', { script: script(fn, args), args });
    if (r && r.error) throw new Error(r.error);
    return r ? r.ok : r;
  }
  async waitForFunction(fn, options = {}, ...args) {
    const until = Date.now() + (options.timeout ?? 30_000);
    for (;;) {
      const v = await this.evaluate(fn, ...args).catch((e) => {
        if (/navigat|document|unload/i.test(e.message)) return false;  // a page going
        throw e;
      });
      if (v) return v;
      if (Date.now() > until) throw new Error(`Waiting failed: ${options.timeout ?? 30_000}ms exceeded`);
      await sleep(50);
    }
  }
  async $eval(selector, fn, ...args) {
    return this.evaluate(`(${fn})(document.querySelector(${JSON.stringify(selector)}), ...${JSON.stringify(args)})`);
  }
  async $(selector) {
    const box = await this.evaluate((s) => {
      const el = document.querySelector(s);
      if (!el) return null;
      const b = el.getBoundingClientRect();
      return { x: b.x, y: b.y, width: b.width, height: b.height };
    }, selector);
    if (!box) return null;
    return { boundingBox: async () => box,
             tap: () => this.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2) };
  }
  async click(selector) {
    const b = await (await this.$(selector)).boundingBox();
    await this.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x: Math.round(b.x + b.width / 2), y: Math.round(b.y + b.height / 2) },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }]);
  }
  async keys(list) {
    await this.actions([{ type: 'key', id: 'keyboard', actions: list.map(([type, k]) =>
      ({ type, value: keyvalue(k) })) }]);
  }
  // WebKitGTK takes no touch over WebDriver (a touch pointer comes as the mouse): the page is
  // told of a touch as a touch screen tells it first, and the finger is its pointer.
  async touch(list) {
    if (list.some(([type]) => type === 'pointerDown'))
      await this.evaluate(() => window.dispatchEvent(new Event('touchstart')));
    await this.actions([{ type: 'pointer', id: 'finger', parameters: { pointerType: 'mouse' },
      actions: list.map(([type, x, y]) => (type === 'pointerMove'
        ? { type, x: Math.round(x), y: Math.round(y), duration: 0 }
        : type === 'pause' ? { type, duration: x } : { type, button: 0 })) }]);
  }
  async actions(list) {
    await this.call('POST', '/actions', { actions: list });
  }
  async screenshot({ clip, path } = {}) {
    // what the page last changed painted first
    await this.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    let png = Buffer.from(await this.call('GET', '/screenshot'), 'base64');
    if (clip) png = crop(png, clip);
    if (path) fs.writeFileSync(path, png);
    return png;
  }
  async close() {
    await this.call('DELETE', '/window');
    this.browser.pages.delete(this);
    // back to the session's own window, which stays
    await this.browser.call('POST', '/window', { handle: this.browser.first });
    this.browser.current = null;
  }
}

// A PNG of the part `clip` (CSS px, at one device pixel each) of a screenshot.
function crop(png, clip) {
  const { width, rgb } = readpng(png);
  const x0 = Math.round(clip.x), y0 = Math.round(clip.y);
  const w = Math.round(clip.width), h = Math.round(clip.height);
  const out = Buffer.alloc(w * h * 3);
  for (let y = 0; y < h; ++y) rgb.copy(out, y * w * 3, ((y0 + y) * width + x0) * 3, ((y0 + y) * width + x0 + w) * 3);
  return writepng(w, h, out);
}
function writepng(w, h, rgb) {
  const zlib = require('node:zlib');
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; ++y) rgb.copy(raw, y * (w * 3 + 1) + 1, y * w * 3, (y + 1) * w * 3);
  const crc = (buf) => {
    let c = ~0;
    for (const b of buf) { c ^= b; for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1)); }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4); ihdr[8] = 8; ihdr[9] = 2;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
                        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

class Browser {
  constructor(base, session, stop) {
    this.base = base;
    this.session = session;
    this.stop = stop;
    this.pages = new Set();
    this.servers = [];  // those in front of the tests' server
    this.current = null;
    this.first = null;  // the session's own window, kept open so that the session stays
  }
  async call(method, path, body) {
    const r = await fetch(`${this.base}/session/${this.session}${path}`, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body) });
    const j = await r.json();
    if (!r.ok) throw new Error(`WebDriver ${method} ${path}: ${j.value?.error}: ${j.value?.message}`);
    return j.value;
  }
  async focus(page) {
    if (this.current === page) return;
    await this.call('POST', '/window', { handle: page.handle });
    this.current = page;
  }
  async newPage() {
    if (!this.first) this.first = await this.call('GET', '/window');
    const { handle } = await this.call('POST', '/window/new', { type: 'window' });
    const page = new Page(this, handle);
    this.pages.add(page);
    await this.focus(page);
    return page;
  }
  process() { return null; }
  async close() {
    try {
      await fetch(`${this.base}/session/${this.session}`, { method: 'DELETE' });
    } catch (e) { /* gone already */ }
    for (const s of this.servers) s.close();
    this.stop();
  }
}

// WebKitWebDriver on a free port, on a display of its own, with a session of MiniBrowser.
// With autoplay, sound may start before a gesture.
async function launch({ env = process.env, autoplay = false } = {}) {
  const driver = onpath('WebKitWebDriver');
  if (!driver) throw new Error('no WebKitWebDriver on PATH (Debian package webkit2gtk-driver)');
  const x = await xvfb();
  const port = await freeport();
  const child = spawn(driver, [`--port=${port}`], { env: { ...env, DISPLAY: x.display },
                                                    stdio: 'ignore' });
  const stop = () => { child.kill(); x.stop(); process.off('exit', stop); };
  process.on('exit', stop);  // never left behind
  const base = `http://127.0.0.1:${port}`;
  try {
    for (let i = 0; ; ++i) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch (e) { if (i > 200) throw e; }
      await sleep(25);
    }
    const r = await fetch(`${base}/session`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
        binary: minibrowser(),
        args: ['--automation', ...(autoplay ? ['--autoplay-policy=allow'] : [])] } } } }) });
    const j = await r.json();
    if (!r.ok) throw new Error(`WebKitWebDriver made no session: ${j.value?.message}`);
    return new Browser(base, j.value.sessionId, stop);
  } catch (e) {
    stop();
    throw e;
  }
}

module.exports = { launch };
