// What the page's tests share: the site served on 127.0.0.1, headless Chromium driven by
// puppeteer-core, the program itself for what the page must match, and the page's canvas.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');
const { readpng } = require('./png');

const root = path.resolve(__dirname, '..', '..');
const site = process.env.QZ_SITE || path.join(root, 'build-web', 'site');
const binary = process.env.QZ_BINARY || path.join(root, 'build', 'quazzles');

function chromium() {
  if (process.env.QZ_CHROMIUM) return process.env.QZ_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (r.status === 0 && r.stdout.trim()) return r.stdout.trim();
  }
  throw new Error('no Chromium on PATH (set QZ_CHROMIUM to one)');
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };

// The site (or a copy of it in `folder`) as a static server would serve it; resolves to its
// address.
function serve({ folder = site } = {}) {
  const server = http.createServer({ maxHeaderSize: 1 << 20 }, (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

async function launch(extra = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${profile}`, ...extra];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium(), args, headless: true,
                                           userDataDir: profile });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  };
  return browser;
}

function query(params) {
  return '?' + Object.entries(params).map(([k, v]) =>
    encodeURIComponent(k) + (v === null ? '' : '=' + encodeURIComponent(v))).join('&');
}

// The program run headless with these options (and the key script as a file named "keys" in a
// folder of its own): its status, what it said, and the files it wrote there.
function program(options, script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-web-'));
  const args = ['--headless'];
  if (script !== undefined) {
    fs.writeFileSync(path.join(dir, 'keys'), script);
    args.push('--keys', 'keys');
  }
  for (const [k, v] of Object.entries(options)) args.push(v === null ? `--${k}` : `--${k}=${v}`);
  const r = spawnSync(binary, args, { cwd: dir, encoding: 'utf8' });
  return { status: r.status, stderr: r.stderr, dir,
           read: (name) => fs.readFileSync(path.join(dir, name)),
           done: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// The 16 colours: each RGB pixel as its palette index (255 for a colour not of the palette).
const VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
             0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
function indices(rgb) {
  const out = new Uint8Array(rgb.length / 3);
  for (let i = 0; i < out.length; ++i) {
    const c = (rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2];
    const k = VGA.indexOf(c);
    out[i] = k < 0 ? 255 : k;
  }
  return out;
}

async function canvasrgb(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// Where two pictures of palette indices differ: nothing when they are the same.
function difference(a, b, width = 640) {
  let n = 0, first = -1;
  for (let i = 0; i < a.length; ++i)
    if (a[i] !== b[i]) { if (first < 0) first = i; ++n; }
  if (!n) return null;
  return `${n} pixels differ, the first at (${first % width}, ${Math.floor(first / width)}): ` +
         `${a[first]} on the page, ${b[first]} in the program's screenshot`;
}

module.exports = { site, binary, serve, launch, query, program, indices, canvasrgb, difference,
                   readpng };
