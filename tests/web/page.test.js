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

const { picture, programpicture } = web;

let server, url, browser, isolated;

test.before(async () => {
  ({ server, url } = await web.serve());
  isolated = await web.serve({ isolated: true });
  browser = await web.launch({ autoplay: true });
});
test.after(async () => {
  await browser?.close();
  server?.close();
  isolated?.server.close();
});

async function open(params, before, where = url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (before) await page.evaluateOnNewDocument(before);
  await page.setViewport({ width: 800, height: 600 });
  await web.visit(page, where + web.query(params));
  page.errors = errors;
  return page;
}

// A key the page's own keys include: BiDi has no name for PrintScreen, so in Firefox its
// release is dispatched as the browser would.
async function press(page, key) {
  if (key === 'PrintScreen' && web.firefox) {
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent('keyup',
      { key: 'PrintScreen', code: 'PrintScreen', bubbles: true, cancelable: true })));
    return;
  }
  await page.keyboard.press(key);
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

test('keys pressed on the page reach the game: i shows the instructions', async () => {
  const page = await open({ seed: 1 });
  await page.waitForFunction('window.quazzles.waiting');
  await page.keyboard.press('i');
  await page.waitForFunction('window.quazzles.waiting');
  const diff = web.difference(await picture(page), programpicture({ seed: 1 }, '1 i\n'));
  assert.equal(diff, null, diff);
  await page.close();
});

// p starts a game and ',' turns the ship in the frame it is pressed in, as a script's key of
// that frame does (the shot fired next shows it); the browser's own repeats of a held key type
// nothing more.
for (const repeats of [0, 3]) {
  test(`p starts a game and ',' turns the ship (${repeats} browser repeats)`, async () => {
    const options = { seed: 5, 'frame-ms': 400, frames: 12 };
    const page = await open(options);
    await page.waitForFunction('window.quazzles.waiting');
    await page.keyboard.press('p');
    const pressed = [];
    for (const [key, from] of [[',', 3], [' ', 0]]) {
      await page.waitForFunction(`window.quazzles.frame >= ${Math.max(from, pressed.at(-1)?.[1] + 1 || 0)}`);
      const frame = await page.evaluate('window.quazzles.frame');
      await page.keyboard.down(key);
      for (let i = 0; i < repeats; ++i) await page.keyboard.down(key);  // marked as repeats
      await page.keyboard.up(key);
      assert.equal(await page.evaluate('window.quazzles.frame'), frame, 'pressed within a frame');
      pressed.push([key === ' ' ? 'space' : key, frame]);
    }
    assert.ok(pressed[1][1] <= 8);
    await page.waitForFunction('window.quazzles.ended');
    const script = (keys) => '1 p\n' + keys.map(([k, f]) => `${f} ${k}\n`).join('');
    const got = await picture(page);
    const diff = web.difference(got, programpicture(options, script(pressed)));
    assert.equal(diff, null, diff);
    // and the shot flew otherwise than had the ship not turned
    assert.notEqual(web.difference(got, programpicture(options, script(pressed.slice(1)))), null);
    await page.close();
  });
}

test('keys the game uses do not scroll the page or reach the browser', async () => {
  const page = await open({ seed: 1 });
  await page.waitForFunction('window.quazzles.waiting');
  await page.evaluate(() => {
    window.prevented = [];
    window.addEventListener('keydown', (e) => window.prevented.push([e.key, e.defaultPrevented]));
  });
  for (const k of [' ', 'ArrowDown', 'PageDown', 'Tab', 'Backspace', 'F1', 'End']) await page.keyboard.press(k);
  const got = await page.evaluate('window.prevented');
  for (const [key, prevented] of got) assert.ok(prevented, `${key} was left to the browser`);
  assert.equal(got.length, 7);
  assert.equal(await page.evaluate('window.scrollY + document.scrollingElement.scrollTop'), 0);
  await page.close();
});

// A bad value of one of the page's options gets the command line's own message for the same
// option; anything else in a link is refused by the page itself. Either way the message stays
// on the page and the menu plays with the defaults: no prompt, no file, never a black page.
const badqueries = [
  { query: '?seed=x', argv: ['--seed=x'] },
  { query: '?seed=4294967296', argv: ['--seed=4294967296'] },
  { query: '?seed', argv: ['--seed'] },
  { query: '?frames=0', argv: ['--frames=0'] },
  { query: '?frame-ms=60001', argv: ['--frame-ms=60001'] },
  { query: '?volume=101', argv: ['--volume=101'] },
  { query: '?keys=' + encodeURIComponent('1 p\n2 nosuchkey\n'), argv: ['--keys=keys'],
    script: '1 p\n2 nosuchkey\n' },
  { query: '?scale=2', says: "not 'scale'" },
  { query: '?--keys=-', says: "not '--keys'" },
  { query: '?--keys=/dev/urandom', says: "not '--keys'" },
  { query: '?--headless', says: "not '--headless'" },
  { query: '?--help', says: "not '--help'" },
  { query: '?--wav=w', says: "not '--wav'", nofile: '/w' },
  { query: '?keys=1%20p&-keys=x', says: "not '-keys'" },
  { query: '?se%00ed=1', says: "'se\\x00ed' holds a NUL character" },
  { query: '?seed=1%00&frames=5', says: "'seed' holds a NUL character" },
  { query: '?seed=1&seed=2', says: 'the link gives seed twice' },
  { query: '?seed=%E0%A4%A', says: "the link's 'seed=%E0%A4%A' is not properly %-encoded" },
  { query: '?seed=1#seed=2', says: 'the link gives seed twice' },
  { query: '#zkeys=nonsense', says: "the link's zkeys is not a packed recording" },
  { query: '?zkeys=x', says: "not 'zkeys'" },
];
for (const c of badqueries) {
  test(`a bad query (${c.query}) is refused with a message, and the menu plays`, async () => {
    let want = c.says;
    if (c.argv) {
      const r = web.program({}, c.script);
      const cli = spawnSync(web.binary, c.argv, { cwd: r.dir, encoding: 'utf8' });
      r.done();
      assert.equal(cli.status, 2);
      want = cli.stderr.trim();
    }
    const page = await browser.newPage();
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    await web.visit(page, url + c.query);
    await page.waitForFunction('window.quazzles.waiting');
    const shown = await page.$eval('#messages', (m) => (m.hidden ? '' : m.innerText));
    if (c.argv) assert.equal(shown.trim(), want);
    else assert.ok(shown.includes(want) && /playing with the defaults/.test(shown), shown);
    assert.equal(await page.evaluate('window.quazzles.frame'), 0);
    const diff = web.difference(await picture(page), programpicture({ seed: 1 }));
    assert.equal(diff, null, 'the menu: ' + diff);
    if (c.nofile)
      assert.equal(await page.evaluate((f) => Module.FS.analyzePath(f).exists, c.nofile), false);
    assert.deepEqual(dialogs, []);
    await page.close();
  });
}

// The speaker: what the page hands to Web Audio is, sample for sample, what the program writes
// as its WAV for the same run, every tone at its time and for its length.
// Served plainly and from a server that makes the page cross-origin isolated, the audio plays
// them alike, none late.
// The same where the context's stamp runs at twice the page's clock, as WebKitGTK's does.
function doubledstamp() {
  const real = AudioContext.prototype.getOutputTimestamp;
  AudioContext.prototype.getOutputTimestamp = function () {
    const ts = real.call(this);
    return { contextTime: ts.contextTime, performanceTime: 2 * ts.performanceTime };
  };
}
for (const how of [{ name: 'served plainly', isolated: false }, { name: 'cross-origin isolated', isolated: true },
                   { name: 'with a stamp at twice the page\'s clock', isolated: false, before: doubledstamp }]) {
test(`the page plays every tone of the run to the sample, ${how.name}`,
     { skip: web.webkit && 'WebKitGTK\'s page stands still a tenth of a second or more as its ' +
                           'sound starts, and the first tones\' samples come too late' }, async () => {
  const script = lines(sorted([[1, 'p'], ...every(3, 30, 4, 'space'), ...every(5, 30, 6, '.')]));
  const options = { seed: 5, frames: 30 };
  const want = web.program({ ...options, wav: 'want.wav', trace: 'want.jsonl' }, script);
  let wav, tones;
  try {
    assert.equal(want.status, 0, want.stderr);
    const data = want.read('want.wav');
    const at = data.indexOf('data') + 8;
    wav = new Int16Array(data.buffer.slice(data.byteOffset + at, data.byteOffset + data.length));
    tones = want.read('want.jsonl').toString().trim().split('\n')
      .flatMap((l) => JSON.parse(l).tones);
  } finally {
    want.done();
  }
  const page = await open({ ...options, keys: script },
                          `window.quazzlesTap = { chunks: [], tones: [] }; (${how.before || (() => {})})();`,
                          how.isolated ? isolated.url : url);
  await page.waitForFunction('window.quazzles.ended');
  assert.equal(await page.evaluate('window.crossOriginIsolated'), how.isolated);
  await page.waitForFunction('window.quazzles.audio && window.quazzles.audio.played > 0');
  const played = await page.evaluate('window.quazzles.audio');
  assert.equal(played.late, 0);
  const tap = await page.evaluate(() => ({
    tones: window.quazzlesTap.tones,
    chunks: window.quazzlesTap.chunks.map((c) => ({ first: c.first, samples: Array.from(c.samples) })),
  }));
  await page.close();
  assert.ok(tones.length > 40, 'the run has tones');
  assert.deepEqual(tap.tones.map(([t, hz]) => [t / 1000, hz]), tones);
  // The samples come in one unbroken stretch from where the audio started to the run's end.
  assert.ok(tap.chunks.length > 0);
  const first = tap.chunks[0].first;
  let next = first;
  const got = [];
  for (const c of tap.chunks) {
    assert.equal(c.first, next, 'no gap and no overlap');
    next += c.samples.length;
    got.push(...c.samples);
  }
  // Firefox takes a second or more to start a context's sound, into the game's first tones.
  const start = web.firefox ? tones.find(([t]) => t > 2000)[0] : tones[0][0];
  assert.ok(first < start * 44.1,
            `the audio started at sample ${first}, after the tone at ${start * 44.1}`);
  assert.equal(next, wav.length, 'to the end of the run');
  const expect = Array.from(wav.subarray(first));
  const bad = got.findIndex((v, i) => v !== expect[i]);
  assert.equal(bad, -1, `sample ${first + bad}: ${got[bad]} on the page, ${expect[bad]} in the WAV`);
});
}

test('after the game quits a key plays again, from the start', async () => {
  const page = await open({ seed: 1 });
  await page.waitForFunction('window.quazzles.waiting');
  const menu = await picture(page);
  await page.keyboard.press('p');
  await page.waitForFunction('window.quazzles.frame >= 2');
  await page.keyboard.press('Escape');  // the game ends, back to the menu
  await page.waitForFunction('window.quazzles.waiting');
  await page.keyboard.press('q');
  await page.waitForFunction('window.quazzles.ended');
  assert.equal(await page.$eval('#notice', (n) => n.textContent), 'Press any key to play again');
  await page.keyboard.press('x');
  await page.waitForFunction('window.quazzles.waiting && !window.quazzles.ended');
  assert.equal(await page.evaluate('window.quazzles.frame'), 0);
  assert.equal(web.difference(await picture(page), menu), null);
  assert.equal(await page.$eval('#notice', (n) => n.hidden), true);
  await page.close();
});

// A recording dropped onto the page replays there, whatever the file is called: its name
// never decides where it lands in the page's files.
async function drop(page, bytes, name) {
  await page.evaluate((data, n) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(data)], n));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, cancelable: true }));
  }, [...bytes], name);
}
const recording = '# seed 5\n1 p\n3 space\n4 .\n6 space\n9 space\n12 esc\n';
for (const name of ['game.keys', 'tmp', 'dev', 'home', 'proc', '.', '..', 'a/../../b', '']) {
  test(`a recording dropped onto the page replays there (named '${name}')`, async () => {
    const want = programpicture({}, recording);
    const page = await open({ seed: 1 });
    await page.waitForFunction('window.quazzles.waiting');
    await drop(page, Buffer.from(recording), name);
    await page.waitForFunction('window.quazzles.frame >= 12 && window.quazzles.waiting');
    const diff = web.difference(await picture(page), want);
    assert.equal(diff, null, diff);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

// A key script that begins with a UTF-8 byte order mark, as some editors save it, fares on
// the page exactly as in the program: the page hands the file over byte for byte.
test('a dropped recording with a byte order mark fares as in the program', async () => {
  const bytes = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(recording)]);
  const r = web.program({ screenshot: 'want.png' }, bytes);
  const page = await open({ seed: 1 });
  try {
    await page.waitForFunction('window.quazzles.waiting');
    await drop(page, bytes, 'game.keys');
    if (r.status === 0) {
      await page.waitForFunction('window.quazzles.frame >= 12 && window.quazzles.waiting');
      const diff = web.difference(await picture(page),
                                  web.indices(web.readpng(r.read('want.png')).rgb));
      assert.equal(diff, null, diff);
    } else {
      // refused alike: the program's message, naming the line, on the page
      const line = r.stderr.trim().replace(/^quazzles: keys/, '');
      await page.waitForFunction((l) => document.getElementById('messages').innerText.includes(l),
                                 {}, line);
    }
  } finally {
    r.done();
    await page.close();
  }
});

// A flood of key events costs the game no more than its 15-key buffer holds: it is handed
// no more than that, and it answers the next key.
test('a flood of 100,000 key presses is handed over as 15 at most', async () => {
  const page = await open({ seed: 1 });
  await page.waitForFunction('window.quazzles.waiting');
  await page.evaluate(() => {
    const next = window.qzpage.nextkey;
    window.handed = 0;
    window.qzpage.nextkey = (...a) => { const f = next(...a); if (f) ++window.handed; return f; };
    for (let i = 0; i < 100000; ++i)
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', code: 'KeyY' }));
  });
  await page.waitForFunction('window.handed > 0 && window.quazzles.waiting');
  const handed = await page.evaluate('window.handed');
  assert.ok(handed <= 15, `${handed} handed over`);
  await page.keyboard.press('i');
  await page.waitForFunction('window.quazzles.waiting');
  const diff = web.difference(await picture(page), programpicture({ seed: 1 }, '1 i\n'));
  assert.equal(diff, null, diff);
  await page.close();
});

// The page's own keys and buttons: they never reach the game.
test('Alt+Enter and the button switch to full screen and back', async () => {
  const page = await open({ seed: 1 });
  await page.waitForFunction('window.quazzles.waiting');
  const menu = await picture(page);
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await page.waitForFunction('document.fullscreenElement !== null');
  await page.click('#fullscreen');
  await page.waitForFunction('document.fullscreenElement === null');
  assert.equal(web.difference(await picture(page), menu), null, 'the game saw nothing');
  await page.close();
});

// Where the browser has no full screen for a page, the button says how to add it to the home
// screen instead.
test('without the Fullscreen API the button tells how to add the page to the home screen', async () => {
  const page = await open({ seed: 1 });
  await page.waitForFunction('window.quazzles.waiting');
  await page.evaluate(() => {
    for (const name of ['requestFullscreen', 'webkitRequestFullscreen'])
      delete Element.prototype[name];
    Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
  });
  await page.click('#fullscreen');
  const notice = await page.$eval('#notice', (n) => (n.hidden ? '' : n.textContent));
  assert.match(notice, /add the page to the home screen/);
  assert.equal(await page.evaluate('document.fullscreenElement'), null);
  await page.keyboard.press('i');  // the next key takes it away, and reaches the game
  await page.waitForFunction(() => !/home screen/.test(document.getElementById('notice').textContent));
  await page.waitForFunction('window.quazzles.waiting');
  const diff = web.difference(await picture(page), programpicture({ seed: 1 }, '1 i\n'));
  assert.equal(diff, null, diff);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('PrintScreen and the save button download the screen as quazzles-NNN.png',
     { skip: web.lacks('downloads of its own') }, async () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'qz-saved-'));
  try {
    const context = await browser.createBrowserContext({
      downloadBehavior: { policy: 'allow', downloadPath: dir } });
    const page = await context.newPage();
    await web.visit(page, url + web.query({ seed: 1, keys: '1 i\n' }));
    await page.waitForFunction('window.quazzles.waiting');
    const shown = await picture(page);
    await press(page, 'PrintScreen');
    await page.click('#save');
    const names = ['quazzles-001.png', 'quazzles-002.png'];
    for (let i = 0; i < 100 && !names.every((n) => fs.existsSync(path.join(dir, n))); ++i)
      await new Promise((r) => setTimeout(r, 100));
    for (const n of names) {
      const png = web.readpng(fs.readFileSync(path.join(dir, n)));
      assert.equal(web.difference(web.indices(png.rgb), shown), null, n);
    }
    await context.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('on a touch screen the buttons type the keys: i shows the instructions', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 915, height: 412, hasTouch: true, isMobile: true });
  await web.visit(page, url + '?seed=1');
  await page.waitForFunction('window.quazzles.waiting');
  await page.touchscreen.tap(300, 100);
  await page.waitForFunction(() => !document.getElementById('touch').hidden);
  const i = await page.$('#touch button[data-set="menu"][data-key="i"]');
  await i.tap();
  await page.waitForFunction('window.quazzles.waiting');
  const diff = web.difference(await picture(page), programpicture({ seed: 1 }, '1 i\n'));
  assert.equal(diff, null, diff);
  await page.close();
});

// Chromium only: puppeteer's evaluations over BiDi always count as the user's gesture.
test('the sound starts with the first key, and until then the page says so quietly',
     { skip: (web.firefox && 'no evaluation without a gesture over BiDi') ||
             web.lacks('evaluation without a gesture') }, async () => {
  const strict = await web.launch();  // the browser's own rule: no sound before a gesture
  try {
    const page = await strict.newPage();
    // Puppeteer's own evaluations count as the user's gesture: the page is looked at here
    // through the protocol without one, until the key.
    const cdp = await page.createCDPSession();
    const look = async (expression) => (await cdp.send('Runtime.evaluate',
      { expression, returnByValue: true, userGesture: false })).result.value;
    await web.visit(page, url + '?seed=1');
    for (let i = 0; i < 300 && !(await look('window.quazzles && window.quazzles.waiting')); ++i)
      await new Promise((r) => setTimeout(r, 50));
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await look('navigator.userActivation.hasBeenActive'), false);
    assert.equal(await look("(n => !n.hidden && n.textContent)(document.getElementById('notice'))"),
                 'press any key');
    await page.keyboard.press('i');
    await page.waitForFunction(() => document.getElementById('notice').hidden);
    await page.waitForFunction('window.quazzles.waiting');
    const diff = web.difference(await picture(page), programpicture({ seed: 1 }, '1 i\n'));
    assert.equal(diff, null, 'the key that started the sound reached the game too');
    const muted = await strict.newPage();
    await web.visit(muted, url + '?seed=1&volume=0');
    await muted.waitForFunction('window.quazzles.waiting');
    assert.equal(await muted.$eval('#notice', (n) => n.hidden), true, 'no sound, no notice');
  } finally {
    await strict.close();
  }
});

// A context that does not start is never waited on: the notice goes with the first key, and a
// second later the page says, quietly, that a key brings the sound; the game plays on.
function neverstarts() {
  const Real = window.AudioContext;
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      super.suspend();
    }
    get state() { return 'suspended'; }
    resume() { return new Promise(() => {}); }  // as Firefox's with no sound device
  };
}
const silent = [
  { name: 'a context that never starts', before: neverstarts },
  { name: 'no sound device at all', sound: false, skip: !web.firefox && 'Chromium plays into a null device' },
];
for (const c of silent) {
  test(`with ${c.name} the game plays on, silent, and says a key brings the sound`,
       { skip: c.skip }, async () => {
    const b = await web.launch({ sound: c.sound !== false });
    try {
      const page = await b.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      if (c.before) await page.evaluateOnNewDocument(c.before);
      await web.visit(page, url + '?seed=1');
      await page.waitForFunction('window.quazzles.waiting');
      const notice = () => page.$eval('#notice', (n) => (n.hidden ? '' : n.textContent));
      assert.equal(await notice(), 'press any key');
      const pressed = Date.now();
      await page.keyboard.press('p');
      await page.waitForFunction('window.quazzles.frame >= 1');
      assert.notEqual(await notice(), 'press any key', 'the notice went with the key');
      await page.waitForFunction(() => document.getElementById('notice').textContent ===
                                       'a key brings the sound', { timeout: 10_000 });
      assert.ok(Date.now() - pressed >= 900, `told after ${Date.now() - pressed} ms`);
      assert.equal(await page.$eval('#messages', (m) => m.hidden), true, 'nothing loud');
      // and the game plays on
      const frame = await page.evaluate('window.quazzles.frame');
      await page.waitForFunction(`window.quazzles.frame >= ${frame + 10}`);
      assert.deepEqual(errors, []);
    } finally {
      await b.close();
    }
  });
}

// A context whose first resume() is refused is asked again at the next key, and sounds.
function firstresumefails() {
  const Real = window.AudioContext;
  let resumes = 0;
  window.AudioContext = class extends Real {
    constructor(...args) {
      super(...args);
      this.let = false;
      super.suspend();
    }
    get state() { return this.let ? super.state : 'suspended'; }
    resume() {
      if (++resumes === 1) return Promise.reject(new DOMException('refused', 'NotAllowedError'));
      this.let = true;
      return super.resume();
    }
  };
}
test('a context whose first resume() fails gets its sound at the next key', async () => {
  const b = await web.launch();
  try {
    const page = await b.newPage();
    await page.evaluateOnNewDocument(firstresumefails);
    await web.visit(page, url + '?seed=5');
    await page.waitForFunction('window.quazzles.waiting');
    await page.keyboard.press('p');  // a game, whose shots are heard
    await page.waitForFunction(() => document.getElementById('notice').textContent ===
                                     'a key brings the sound', { timeout: 10_000 });
    assert.equal(await page.evaluate('window.qzpage.audioready()'), false);
    await page.keyboard.press(' ');
    await page.waitForFunction('window.qzpage.audioready()', { timeout: 5_000 });
    assert.equal(await page.$eval('#notice', (n) => n.hidden), true, 'the notice went');
    for (let i = 0; i < 5; ++i) {
      await new Promise((r) => setTimeout(r, 150));
      await page.keyboard.press(' ');
    }
    await page.waitForFunction('window.quazzles.audio && window.quazzles.audio.played > 0',
                               { timeout: 10_000 });
  } finally {
    await b.close();
  }
});

// A hidden page stands still: its game's clock stops and its sound with it, and shown again
// it waits for a key, which it takes for nothing else, and goes on as if never hidden: the
// same tones at the same times of the game's clock, the same last picture.
// Put in once the page has loaded: it reads whether it is hidden as each change comes.
function scriptedvisibility() {
  let hidden = false;
  Object.defineProperty(Document.prototype, 'hidden', { get: () => hidden, configurable: true });
  Object.defineProperty(Document.prototype, 'visibilityState',
                        { get: () => (hidden ? 'hidden' : 'visible'), configurable: true });
  window.sethidden = (h) => {
    hidden = h;
    document.dispatchEvent(new Event('visibilitychange'));
  };
}
test('hidden for 5 s in a game, then a key: it goes on as the run never hidden', async () => {
  const script = lines(sorted([[1, 'p'], ...every(3, 70, 4, 'space'), ...every(5, 70, 6, '.')]));
  const options = { seed: 5, frames: 70 };
  const want = web.program({ ...options, screenshot: 'want.png', trace: 'want.jsonl' }, script);
  let tones, png;
  try {
    assert.equal(want.status, 0, want.stderr);
    png = web.readpng(want.read('want.png'));
    tones = want.read('want.jsonl').toString().trim().split('\n').flatMap((l) => JSON.parse(l).tones);
  } finally {
    want.done();
  }
  // the tones as the page hands them over
  const page = await open({ ...options, keys: script },
                          () => { window.quazzlesTap = { chunks: [], tones: [] }; });
  await page.evaluate(scriptedvisibility);
  await page.waitForFunction('window.quazzles.frame >= 25');
  const frame = await page.evaluate(() => { window.sethidden(true); return window.quazzles.frame; });
  await new Promise((r) => setTimeout(r, 5000));
  const stood = await page.evaluate('window.quazzles.frame');
  assert.ok(stood <= frame + 1, `frame ${frame} when hidden, ${stood} 5 s later`);
  await page.evaluate(() => window.sethidden(false));
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await page.evaluate('window.quazzles.frame'), stood, 'shown, it waits for a key');
  assert.equal(await page.$eval('#notice', (n) => n.textContent), 'press a key to go on');
  await page.keyboard.press('x');
  await page.waitForFunction('window.quazzles.ended', { timeout: 60_000 });
  const diff = web.difference(await picture(page), web.indices(png.rgb));
  assert.equal(diff, null, diff);
  const got = await page.evaluate('window.quazzlesTap.tones');
  assert.deepEqual(got.map(([t, hz]) => [t / 1000, hz]), tones);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A held key types as a PC's does, whatever the browser's own repeat: once when pressed, again
// 500 ms later and then 10.9 times a second. The speed screen shows the digits it got.
test('a held key repeats as on a PC: after 500 ms, then 10.9 a second', async () => {
  const page = await open({ seed: 1 });
  await page.waitForFunction('window.quazzles.waiting');
  await page.keyboard.press('c');
  await page.waitForFunction('window.quazzles.waiting');
  await page.evaluate(() => {
    window.stamps = [];
    for (const t of ['keydown', 'keyup'])
      window.addEventListener(t, (e) => { if (e.key === '1') window.stamps.push(e.timeStamp); });
  });
  await page.keyboard.down('1');
  await new Promise((r) => setTimeout(r, 640));
  await page.keyboard.up('1');
  await page.waitForFunction('window.stamps.length === 2 && window.quazzles.waiting');
  const [down, up] = await page.evaluate('window.stamps');
  const held = up - down;
  const typed = held < 500 ? 1 : 2 + Math.floor((held - 500) / (1000 / 10.9));
  assert.ok(typed >= 2, `held ${held} ms`);
  const shown = Math.min(typed, 4);  // the entry takes four digits
  const want = programpicture({ seed: 1 }, '1 c\n' + '1 1\n'.repeat(shown));
  const diff = web.difference(await picture(page), want);
  assert.equal(diff, null, `held ${held} ms, ${typed} expected: ${diff}`);
  await page.close();
});

// A recording of a long game in the link's fragment, which no server sees, plain or packed:
// on a first visit (no worker yet) the page replays it as the program does.
const longgame = '# seed 5\n1 p\n' + Array.from({ length: 36000 }, (_, i) =>
  `${i + 2} ${['space', ',', '.', 'space', 'z'][i % 5]}\n`).join('');
const fragments = [
  { name: 'plain', hash: (s) => 'keys=' + encodeURIComponent(s) },
  { name: 'packed', hash: (s) => 'zkeys=' + require('node:zlib').deflateRawSync(s, { level: 9 })
    .toString('base64url') },
];
for (const c of fragments) {
  test(`a long recording in the link's fragment (${c.name}) plays on a first visit`, async () => {
    const options = { frames: 400, 'frame-ms': 0 };
    const want = programpicture(options, longgame);
    // a first visit: a browser context of its own, or a browser of its own where there is none
    const context = web.webkit ? await web.launch() : await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const link = url + web.query(options) + '#' + c.hash(longgame);
      assert.ok(link.length > 100_000, `a link of ${link.length} characters`);
      await web.visit(page, link);
      await page.waitForFunction('window.quazzles.ended', { timeout: 60_000 });
      assert.equal(await page.evaluate('window.quazzles.frame'), 400);
      assert.equal(await page.$eval('#messages', (m) => m.textContent), '');
      const diff = web.difference(await picture(page), want);
      assert.equal(diff, null, diff);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
