// What the page's tests share: the site served on 127.0.0.1, headless Chromium or Firefox driven
// by puppeteer-core, the program itself for what the page must match, and the page's canvas.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');
const { readpng } = require('./png');

const root = path.resolve(__dirname, '..', '..');
const site = process.env.QZ_SITE || path.join(root, 'build-web', 'site');
const binary = process.env.QZ_BINARY || path.join(root, 'build', 'quazzles');

// The browser the tests drive: QZ_BROWSER=chromium (the default), firefox or webkit, each found
// on PATH (or given as QZ_CHROMIUM, QZ_FIREFOX, QZ_MINIBROWSER). WebKit is WebKitGTK's MiniBrowser
// over classic WebDriver (webdriver.js), which lacks some of what the others do: `lacks` says
// why a test that needs it is skipped there.
const browsername = process.env.QZ_BROWSER || 'chromium';
if (!['chromium', 'firefox', 'webkit'].includes(browsername))
  throw new Error(`QZ_BROWSER=${browsername}: not chromium, firefox or webkit`);
const firefox = browsername === 'firefox';
const webkit = browsername === 'webkit';
const lacks = (what) => webkit && `classic WebDriver has no ${what}`;

function onpath(names, variable) {
  if (process.env[variable]) return process.env[variable];
  for (const name of names) {
    const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (r.status === 0 && r.stdout.trim()) return r.stdout.trim();
  }
  throw new Error(`no ${names[0]} on PATH (set ${variable} to one)`);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };

// The site (or a copy of it in `folder`) as a static server would serve it (isolated: with the
// headers that make the page cross-origin isolated); resolves to its address.
function serve({ folder = site, isolated = false } = {}) {
  const server = http.createServer({ maxHeaderSize: 1 << 20 }, (req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-store' };
    if (isolated) Object.assign(headers, { 'Cross-Origin-Opener-Policy': 'same-origin',
                                           'Cross-Origin-Embedder-Policy': 'require-corp' });
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

// A private sound server with a null sink, for a browser that plays nothing without one
// (Firefox leaves its audio waiting forever): its address, or null without PulseAudio.
function soundserver() {
  const r = spawnSync('sh', ['-c', 'command -v pulseaudio'], { encoding: 'utf8' });
  if (r.status !== 0) return null;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qz-pulse-'));
  fs.mkdirSync(path.join(dir, 'home'));
  const env = { ...process.env, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir,
                HOME: path.join(dir, 'home') };
  const socket = path.join(dir, 'native');
  const child = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '--system=no', '--realtime=no', '--high-priority=no',
    '--log-target=stderr', '-L', 'module-null-sink sink_name=null rate=44100',
    '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    '-L', 'module-always-sink'], { env, stdio: 'ignore' });
  for (let i = 0; i < 200 && !fs.existsSync(socket); ++i) spawnSync('sleep', ['0.025']);
  if (!fs.existsSync(socket)) {
    child.kill();
    throw new Error('pulseaudio did not start its socket');
  }
  return { address: `unix:${socket}`, dir,
           stop() { child.kill(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

// Firefox and WebKitGTK open their sound device the first time a page plays, which takes them
// a second or more (WebKitGTK's page stands still meanwhile): done once when the browser
// starts, so that a page's sound starts as soon as it would on a desktop.
async function warm(browser) {
  const page = await browser.newPage();
  await page.evaluate(() => new Promise((resolve) => {
    const ctx = new AudioContext();
    ctx.resume();
    const look = () => (ctx.state === 'running' ? ctx.close().then(resolve) : setTimeout(look, 20));
    setTimeout(resolve, 10_000);
    look();
  }));
  await page.close();
}

// Headless, a fresh profile each time. autoplay: the page may play sound before a gesture;
// sound: false gives the browser no sound device at all; pulse: its sound goes to a private
// null sink (always for Firefox), browser.pulse, whose monitor can be recorded.
async function launch({ autoplay = false, sound = true, pulse: wantpulse = false } = {}) {
  if (webkit) {
    // WebKitGTK plays through GStreamer into the private sound server, as Firefox does.
    const pulse = sound ? soundserver() : null;
    const env = { ...process.env };
    if (pulse) env.PULSE_SERVER = pulse.address;
    const browser = await require('./webdriver').launch({ env, autoplay });
    if (pulse) await warm(browser);
    browser.pulse = pulse;
    const close = browser.close.bind(browser);
    browser.close = async () => {
      await close();
      pulse?.stop();
    };
    return browser;
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `qz-${browsername}-`));
  let browser;
  const pulse = sound && (firefox || wantpulse) ? soundserver() : null;
  const env = { ...process.env };
  if (pulse) env.PULSE_SERVER = pulse.address;
  if (firefox) {
    if (!sound) env.PULSE_SERVER = `unix:${path.join(profile, 'no-sound-here')}`;
    const prefs = { 'media.autoplay.default': autoplay ? 0 : 1,
                    'media.autoplay.blocking_policy': 0,
                    'browser.shell.checkDefaultBrowser': false, 'app.update.enabled': false,
                    'datareporting.policy.dataSubmissionEnabled': false };
    browser = await puppeteer.launch({ browser: 'firefox', headless: true, userDataDir: profile,
      executablePath: onpath(['firefox-esr', 'firefox'], 'QZ_FIREFOX'), env,
      extraPrefsFirefox: prefs });
  } else {
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  `--user-data-dir=${profile}`];
    if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
    if (!sound) args.push('--disable-audio-output');
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    // Puppeteer mutes a headless Chromium unless told otherwise.
    browser = await puppeteer.launch({ headless: true, userDataDir: profile, args, env,
      ignoreDefaultArgs: pulse ? ['--mute-audio'] : [],
      executablePath: onpath(['chromium', 'chromium-browser', 'google-chrome'], 'QZ_CHROMIUM') });
  }
  if (firefox && pulse) await warm(browser);
  browser.pulse = pulse;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    pulse?.stop();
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

// The page goes to `where` with no game kept from the tests before (the page takes up a game
// kept in the browser's storage by a link of the same options): forgotten once, on its first
// load, before the page's script, or where no script goes before it, from a file of the site.
async function visit(page, where) {
  if (webkit) {
    await page.goto(new URL('icon.svg', where).href);
    await page.evaluate(() => localStorage.removeItem('quazzles-kept'));
  } else {
    await page.evaluateOnNewDocument(() => {
      try {
        if (sessionStorage.getItem('qz-forgotten')) return;
        sessionStorage.setItem('qz-forgotten', '1');
        localStorage.removeItem('quazzles-kept');
      } catch (e) { /* a document with no storage of the site's (Firefox's first, blank one) */ }
    });
  }
  await page.goto(where);
}

// The page's picture as colour indices, and the program's last picture for the same options
// and key script.
async function picture(page) {
  return indices(await canvasrgb(page));
}
function programpicture(options, script) {
  const r = program({ ...options, screenshot: 'want.png' }, script);
  try {
    if (r.status !== 0) throw new Error(`the program ended with ${r.status}: ${r.stderr}`);
    return indices(readpng(r.read('want.png')).rgb);
  } finally {
    r.done();
  }
}

module.exports = { site, binary, browsername, firefox, webkit, lacks, serve, launch, query, program, indices, canvasrgb, difference,
                   readpng, visit, picture, programpicture };
