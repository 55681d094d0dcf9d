// The page's side of the game: the canvas, the keyboard and the touch buttons, the speaker
// through Web Audio, the query's options, full screen and saving the screen. The game's side
// (page.cpp) calls the functions of qzpage; everything the game waits on arrives here as an
// event and is handed over when the game next looks.
'use strict';

(function () {
  const W = 640, H = 480, RATE = 44100;
  // The 16 VGA colours as the PNG writer has them.
  const VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
  // The options a page takes, by the name of their query parameter; each goes to the same
  // parser as on the command line, so the checks and the messages are the same.
  const PAGE_OPTIONS = ['seed', 'keys', 'frames', 'frame-ms', 'volume'];

  const canvas = document.getElementById('screen');
  const ctx2d = canvas.getContext('2d', { alpha: false });
  const image = ctx2d.createImageData(W, H);
  const rgba = new Uint32Array(image.data.buffer);
  const lut = new Uint32Array(16);
  for (let i = 0; i < 16; ++i) {
    const c = VGA[i];
    lut[i] = 0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);  // ABGR in memory
  }
  const notice = document.getElementById('notice');
  const messages = document.getElementById('messages');

  // frame: passes of the frame loop begun; ended: the run is over (the game quit or the frame
  // of ?frames has ended) and its last picture is on the canvas; waiting: the game waits for a
  // key, its picture on the canvas; read: the keys the frames of the run have read, as
  // [frame, code], the last thousand.
  const state = window.quazzles = { frame: 0, ended: false, waiting: false, read: [] };
  const tap = window.quazzlesTap;  // a test's: every sample handed to the audio, and when

  let pixels = 0;            // the game's framebuffer in the module's memory
  let changes = -1, drawn = -1;
  let ticking = false;
  let endedpending = false;  // the run is over: ended once its last picture is drawn
  let volume = 100;
  let lastframeat = -1e9;

  // --- messages: what the program says goes on the page as well as to the console ---------
  function say(line) {
    const p = document.createElement('div');
    p.textContent = line;
    messages.appendChild(p);
    messages.hidden = false;
  }
  function shownotice(text) {
    notice.textContent = text || '';
    notice.hidden = !text;
  }

  // --- the picture: redrawn only when it changed, and only at the display's refresh ---------
  // Only the rows that differ from those drawn last are turned into colours and put.
  const shown = new Uint32Array(W * H / 4);
  const px = new Uint8Array(W * H), now = new Uint32Array(px.buffer);
  let whole = true;
  function draw() {
    px.set(Module.HEAPU8.subarray(pixels, pixels + W * H));
    let top = H, bottom = -1;
    for (let y = 0; y < H; ++y) {
      let same = !whole;
      for (let i = y * W / 4, end = i + W / 4; same && i < end; ++i) same = now[i] === shown[i];
      if (same) continue;
      if (top === H) top = y;
      bottom = y;
      for (let i = y * W, end = i + W; i < end; ++i) rgba[i] = lut[px[i] & 15];
      shown.set(now.subarray(y * W / 4, (y + 1) * W / 4), y * W / 4);
    }
    if (bottom >= 0) ctx2d.putImageData(image, 0, 0, 0, top, W, bottom - top + 1);
    whole = false;
    drawn = changes;
  }
  function tick() {
    ticking = false;
    if (pixels && changes !== drawn) draw();
    if (endedpending && changes === drawn) {
      endedpending = false;
      state.ended = true;
    }
    if (sleeper && sleeper.forkey && changes === drawn) state.waiting = true;
    showtouchgroup();
  }
  function wanttick() {
    if (!ticking) {
      ticking = true;
      requestAnimationFrame(tick);
    }
  }

  // Scaled by CSS by the largest whole factor of device pixels that fits, centred on black.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const bar = touch.hidden ? 0 : touch.offsetHeight;
    const k = Math.max(1, Math.floor(Math.min(window.innerWidth * dpr / W,
                                              (window.innerHeight - bar) * dpr / H)));
    canvas.style.width = (W * k / dpr) + 'px';
    canvas.style.height = (H * k / dpr) + 'px';
  }
  window.addEventListener('resize', fit);

  // --- the keyboard ------------------------------------------------------------------------
  const keys = [];           // events not yet taken by the game
  let sleeper = null;        // the game's wait, while it sleeps
  let restarter = null;      // the wait for a key to play again
  let restartasked = false;  // a recording was dropped: the game ends its run when it looks
  let droppedwaits = false;  // a run has been ended for a dropped recording
  let restartonkey = false;  // a key plays again (not after options that are wrong)
  let opened = false;        // the run that is going on has opened the page
  const held = new Set();    // the keys down, by event.code
  const enc = new TextEncoder();

  // Keys the game uses never scroll the page or trigger the browser.
  const GAME_KEYS = new Set(['Escape', 'Enter', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown',
    'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete',
    'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10']);
  function gamekey(e) {
    if (e.ctrlKey || e.metaKey || (e.altKey && !e.getModifierState('AltGraph'))) return false;
    return GAME_KEYS.has(e.key) || [...e.key].length === 1;
  }

  function push(down, key, code, flags, stamp) {
    keys.push({ down, key, code, flags, stamp });
    if (sleeper && sleeper.forkey) wakegame();
  }

  function onkey(e) {
    const down = e.type === 'keydown';
    if (down) gesture();
    if (e.key === 'PrintScreen' || e.code === 'PrintScreen') {
      // Saved on the key's release: the desktop often takes its press for itself.
      if (!down) savescreen();
      e.preventDefault();
      return;
    }
    if (down && e.altKey && e.key === 'Enter') {
      e.preventDefault();
      if (!e.repeat) switchfullscreen();
      return;
    }
    if (gamekey(e)) e.preventDefault();
    if (restarter) {
      if (down && !e.repeat && restartonkey && gamekey(e)) restart();
      return;
    }
    const flags = 1 | (down ? 2 : 0) | (e.repeat ? 4 : 0) | (e.ctrlKey ? 8 : 0) | (e.altKey ? 16 : 0) |
                (e.getModifierState('AltGraph') ? 32 : 0) | (e.metaKey ? 64 : 0);
    push(down, e.key, e.code, flags, e.timeStamp);
  }
  window.addEventListener('keydown', onkey);
  window.addEventListener('keyup', onkey);
  // Losing the keyboard releases every key: nothing held repeats on.
  window.addEventListener('blur', () => {
    for (const code of held) push(false, '', code, 1, performance.now());
    held.clear();
  });
  window.addEventListener('keydown', (e) => held.add(e.code));
  window.addEventListener('keyup', (e) => held.delete(e.code));

  function writestring(s, ptr, len) {
    const b = enc.encode(s);
    const n = Math.min(b.length, len - 1);
    Module.HEAPU8.set(b.subarray(0, n), ptr);
    Module.HEAPU8[ptr + n] = 0;
  }

  // --- game controllers: the standard mapping, looked at at the display's rate ---------------
  // Each change of a controller's buttons or left stick is handed to the game, which types
  // their keys; the game's side works out what each button means (platform/core/pad). They are
  // looked at by a timer at the display's rate rather than at each animation frame, which would
  // have the browser composite a frame every time even when nothing changed (in headless
  // Chromium 9 % of a core for a menu waiting with a controller there, against 3 %).
  const pads = new Map();   // a controller's index: the buttons and stick last handed over
  const padchanges = [];    // changes not yet taken by the game
  function pollpads() {
    const list = navigator.getGamepads ? navigator.getGamepads() : [];
    const seen = new Set();
    let pressed = false;
    for (const gp of list) {
      if (!gp || !gp.connected || gp.mapping !== 'standard') continue;
      seen.add(gp.index);
      let mask = 0;
      for (let i = 0; i < Math.min(gp.buttons.length, 31); ++i)
        if (gp.buttons[i].pressed) mask |= 1 << i;
      const x = gp.axes.length ? gp.axes[0] : 0;
      const last = pads.get(gp.index);
      if (last && last.mask === mask && last.x === x) continue;
      if (mask & ~(last ? last.mask : 0)) pressed = true;
      pads.set(gp.index, { mask, x });
      padchanges.push({ index: gp.index, mask, x, stamp: gp.timestamp || performance.now() });
    }
    for (const index of [...pads.keys()]) {
      if (seen.has(index)) continue;
      pads.delete(index);
      padchanges.push({ index, gone: true, stamp: performance.now() });
    }
    if (pressed) {
      gesture();  // a button pressed starts the sound, as a key does
      if (restarter) {
        padchanges.length = 0;
        if (restartonkey) restart();
        return true;
      }
    }
    if (padchanges.length && sleeper && sleeper.forkey) wakegame();
    return seen.size > 0;
  }
  let padtimer = 0;  // while a controller is there
  function lookatpads() {
    if (pollpads()) return;
    clearInterval(padtimer);
    padtimer = 0;
  }
  function watchpads() {
    if (!padtimer) padtimer = setInterval(lookatpads, 16);
  }
  window.addEventListener('gamepadconnected', watchpads);
  window.addEventListener('gamepaddisconnected', watchpads);
  watchpads();  // those the browser already knows

  // --- the touch buttons: the keys a player needs, typed as if from the keyboard ------------
  const touch = document.getElementById('touch');
  // The six actions by what they do, whatever keys the game has been told to use for them.
  const ACTIONS = [['\u21b6', 'turn left'], ['\u21b7', 'turn right'], ['thrust', 'thrust'],
                   ['back', 'reverse'], ['warp', 'hyperspace'], ['fire', 'fire']];
  const actionkeys = [44, 46, 97, 122, 120, 32];
  function touchbutton(group, label, key, code, title) {
    const b = document.createElement('button');
    b.textContent = label;
    b.title = title || label;
    b.dataset.key = key;
    b.dataset.code = code;
    const up = (e) => {
      e.preventDefault();
      if (b.classList.contains('down')) {
        b.classList.remove('down');
        push(false, b.dataset.key, b.dataset.code, 1, e.timeStamp);
      }
    };
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      gesture();
      if (restarter) { if (restartonkey) restart(); return; }
      b.classList.add('down');
      b.setPointerCapture(e.pointerId);
      push(true, b.dataset.key, b.dataset.code, 3, e.timeStamp);
    });
    b.addEventListener('pointerup', up);
    b.addEventListener('pointercancel', up);
    group.appendChild(b);
    return b;
  }
  const playgroup = document.getElementById('touch-play');
  const menugroup = document.getElementById('touch-menu');
  const actionbuttons = ACTIONS.map(([label, name], i) =>
    touchbutton(playgroup, label, String.fromCharCode(actionkeys[i]), 'Touch' + i, name));
  for (const [label, key] of [['p', 'p'], ['s', 's'], ['Esc', 'Escape']])
    touchbutton(playgroup, label, key, 'Touch' + key);
  for (const k of 'ipdsmcq') touchbutton(menugroup, k, k, 'Touch' + k);
  for (const k of '0123456789') touchbutton(menugroup, k, k, 'Touch' + k);
  touchbutton(menugroup, '\u232b', 'Backspace', 'TouchBackspace', 'Backspace');
  touchbutton(menugroup, '\u23ce', 'Enter', 'TouchEnter', 'Enter');
  touchbutton(menugroup, 'Esc', 'Escape', 'TouchEscape2', 'Escape');

  // The frame loop runs while a game is played: then its keys, else the menu's.
  function showtouchgroup() {
    if (touch.hidden) return;
    const playing = performance.now() - lastframeat < 500;
    if (playgroup.hidden === !playing) return;
    playgroup.hidden = !playing;
    menugroup.hidden = playing;
    fit();
  }
  function showtouch() {
    if (!touch.hidden) return;
    touch.hidden = false;
    showtouchgroup();
    fit();
    setInterval(showtouchgroup, 250);
  }
  window.addEventListener('touchstart', showtouch, { passive: true });
  window.addEventListener('pointerdown', () => gesture(), { passive: true });
  if (window.matchMedia && matchMedia('(pointer: coarse)').matches) showtouch();

  // --- full screen and saving the screen ----------------------------------------------------
  function switchfullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  document.addEventListener('fullscreenchange', fit);
  function savescreen() {
    let n = 1;
    try { n = Number(localStorage.getItem('quazzles-shots') || 0) + 1;
          localStorage.setItem('quazzles-shots', String(n)); } catch (e) { n = shots + 1; }
    shots = n;
    const name = 'quazzles-' + String(n).padStart(3, '0') + '.png';
    canvas.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    }, 'image/png');
  }
  let shots = 0;
  document.getElementById('fullscreen').addEventListener('click', switchfullscreen);
  document.getElementById('save').addEventListener('click', savescreen);

  // --- the speaker: the game's samples, played a fixed lead behind its clock ----------------
  let audioctx = null, worklet = null, audiostarted = false;
  let resuming = null;       // a gesture has asked the context to run: the promise of it
  let idle = false;          // the game has let the audio stop while it waits for a key
  let zero = 0, lead = 40;   // the game's clock: its 0 on the page's, and the audio's lead (ms)
  // The context is made when a run opens; browsers let it play only after a gesture (unless
  // the page is allowed to play at once), and the first key or touch resumes it.
  function startaudio() {
    if (audioctx || volume <= 0) return;
    let ctx;
    try {
      ctx = audioctx = new AudioContext({ sampleRate: RATE, latencyHint: 'interactive' });
    } catch (e) {
      say('quazzles: no sound (' + e.message + '): playing silent');
      volume = 0;
      return;
    }
    const runs = () => ctx.state === 'running' ? Promise.resolve() : new Promise((r) => {
      ctx.addEventListener('statechange', () => { if (ctx.state === 'running') r(); });
      setTimeout(r, 300);
    });
    // A key that came while the context was being made asked it to run: that is waited for,
    // however long a busy machine takes, since the gesture it came with is spent.
    const asked = () => resuming && resuming.catch(() => {});
    ctx.audioWorklet.addModule('speaker-worklet.js').then(runs).then(asked).then(() => {
      if (ctx.state !== 'running') {
        // The browser holds the sound back until a gesture; a context held back still costs
        // the browser its time, so it goes until the first key or touch makes another.
        if (audioctx === ctx) audioctx = null;
        ctx.close();
        return;
      }
      worklet = new AudioWorkletNode(ctx, 'speaker', { outputChannelCount: [1] });
      worklet.connect(ctx.destination);
      worklet.port.onmessage = (e) => { state.audio = e.data; };
      audiorunning();
    }).catch((e) => say('quazzles: no sound (' + e.message + '): playing silent'));
  }
  function audiorunning() {
    if (audiostarted) return;
    audiostarted = true;
    if (sleeper && sleeper.forkey) wakegame();  // the game may let it stop while it waits
    shownotice(restarter && restartonkey ? 'Press any key to play again' : '');
    // The context's clock starts a moment after it runs: anchor once it does.
    const again = () => { if (!anchor()) setTimeout(again, 20); };
    again();
    setInterval(anchor, 1000);
  }
  function gesture() {
    if (!audioctx) { if (pixels) startaudio(); }
    else if (audioctx.state !== 'running' && !idle) resuming = audioctx.resume();
  }
  // Where the game's sample k is played: at context frame k + offset, so that the worklet takes
  // it `lead` ms after the game's clock read its time (and the device sounds it its own latency
  // later). Measured again now and then, so that the audio's clock and the page's cannot drift
  // apart.
  function anchor() {
    if (!worklet || audioctx.state !== 'running') return false;
    const ts = audioctx.getOutputTimestamp();
    if (!ts.performanceTime) return false;
    const device = 1000 * ((audioctx.baseLatency || 0) + (audioctx.outputLatency || 0));
    const offset = Math.round(RATE * (ts.contextTime +
                                      (zero + lead + device - ts.performanceTime) / 1000));
    worklet.port.postMessage({ offset });
    return true;
  }

  // --- the query: the page's options as the command line's ----------------------------------
  let dropped = null;        // a recording dropped onto the page: the next run replays it
  function argumentlist() {
    const FS = Module.FS;
    // name=value pairs in order; a name without "=" is an option without its value.
    const q = location.search.replace(/^\?/, '').split('&').filter((w) => w).map((w) => {
      const eq = w.indexOf('=');
      const dec = (t) => {
        t = t.replace(/\+/g, ' ');
        try { return decodeURIComponent(t); } catch (e) { return t; }
      };
      return eq < 0 ? [dec(w), null] : [dec(w.slice(0, eq)), dec(w.slice(eq + 1))];
    });
    const has = (n) => q.find(([k]) => k === n);
    const args = [];
    if (dropped) {
      args.push('--keys=' + dropped);
      for (const name of ['frame-ms', 'volume']) {
        const p = has(name);
        if (p) args.push(p[1] === null ? '--' + name : '--' + name + '=' + p[1]);
      }
      return args;
    }
    for (const [name, value] of q) {
      if (!PAGE_OPTIONS.includes(name)) {
        // Not an option of the page: the parser names it as it names a stray argument.
        args.push(value === null ? name : name + '=' + value);
        continue;
      }
      if (value === null) {
        args.push('--' + name);  // "needs a value", as on the command line
        continue;
      }
      if (name === 'keys') {
        // A key script: its lines separated by newlines, written as the file "keys".
        FS.writeFile('keys', value);
        args.push('--keys=keys');
        continue;
      }
      args.push('--' + name + '=' + value);
    }
    return args;
  }

  // --- dropping a recording onto the page ---------------------------------------------------
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer.files[0];
    if (!file) return;
    file.text().then((text) => {
      const name = file.name.replace(/[\/\\]/g, '_') || 'recording';
      Module.FS.writeFile(name, text);
      dropped = name;
      if (restarter) {
        restart();
      } else {
        restartasked = true;  // the game ends this run when it next looks, at once
        if (sleeper) wakegame();
      }
    });
  });

  function restart() {
    const r = restarter;
    restarter = null;
    shownotice('');
    messages.replaceChildren();
    messages.hidden = true;
    state.ended = false;
    r();
  }

  function wakegame() {
    const s = sleeper;
    sleeper = null;
    clearTimeout(s.timer);
    s.wake();
  }
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { if (sleeper && sleeper.now) wakegame(); };

  // --- what the game calls ------------------------------------------------------------------
  window.qzpage = {
    arguments() {
      return argumentlist().map((a) => a + '\0').join('');
    },
    open(px, vol, zeroms, leadms) {
      pixels = px;
      volume = vol;
      opened = true;
      zero = zeroms;
      lead = leadms;
      state.frame = 0;
      state.read = [];
      state.ended = state.waiting = false;
      changes = -1;
      drawn = -2;
      whole = true;
      if (worklet) { worklet.port.postMessage({ reset: true }); anchor(); }
      if (volume > 0) startaudio();
      if (volume > 0 && !audiostarted) shownotice('press any key');
    },
    present(n) {
      if (n !== changes) state.waiting = false;
      changes = n;
      wanttick();
    },
    frame(n) {
      state.frame = n;
      lastframeat = performance.now();
    },
    actionkeys(codes) {
      codes.forEach((c, i) => { actionbuttons[i].dataset.key = String.fromCharCode(c); });
    },
    finish() {
      keys.length = 0;  // what was typed for this run goes with it
      padchanges.length = 0;
    },
    keyread(frame, code) {
      state.read.push([frame, code]);
      if (state.read.length > 1000) state.read.splice(0, state.read.length - 1000);
    },
    sleep(ms, forkey, wake) {
      sleeper = { wake, forkey, now: ms === 0, timer: 0 };
      if (forkey && (keys.length || padchanges.length)) { wakegame(); return; }
      if (forkey) wanttick();
      if (ms === 0) channel.port2.postMessage(0);  // no timer's lower bound, only the browser's turn
      else if (ms > 0) sleeper.timer = setTimeout(wakegame, ms);
    },
    nextpad(indexptr, pressedptr, xptr, stampptr) {
      const c = padchanges.shift();
      if (!c) return 0;
      Module.HEAP32[indexptr >> 2] = c.index;
      Module.HEAPF64[stampptr >> 3] = c.stamp;
      if (c.gone) return 2;
      Module.HEAP32[pressedptr >> 2] = c.mask;
      Module.HEAPF64[xptr >> 3] = c.x;
      return 1;
    },
    nextkey(keyptr, keylen, codeptr, codelen, stampptr) {
      const k = keys.shift();
      if (!k) return 0;
      state.waiting = false;
      writestring(k.key, keyptr, keylen);
      writestring(k.code, codeptr, codelen);
      Module.HEAPF64[stampptr >> 3] = k.stamp;
      return k.flags;
    },
    restartasked() {
      const r = restartasked;
      if (r) droppedwaits = true;
      restartasked = false;
      return r;
    },
    audioready() { return audiostarted; },
    // The game has waited long for a key: the audio stops until it goes on, so that a waiting
    // game costs nothing.
    audioidle(on) {
      idle = on;
      if (!audioctx || !audiostarted) return;
      if (on && audioctx.state === 'running') audioctx.suspend();
      if (!on && audioctx.state === 'suspended') audioctx.resume().then(anchor);
    },
    tone(t, hz) {
      if (tap) tap.tones.push([t, hz]);
    },
    audio(ptr, count, first) {
      const s = Module.HEAP16.subarray(ptr >> 1, (ptr >> 1) + count);
      const f = new Float32Array(count);
      for (let i = 0; i < count; ++i) f[i] = s[i] / 32768;
      if (tap) tap.chunks.push({ first, samples: Int16Array.from(s) });
      if (worklet) worklet.port.postMessage({ first, samples: f }, [f.buffer]);
    },
    ended(status, wake) {
      const started = opened;
      opened = false;
      keys.length = 0;
      padchanges.length = 0;
      restarter = wake;
      restartonkey = started;
      if (restartasked || droppedwaits) {
        // the run was ended for a dropped recording: it plays now
        restartasked = droppedwaits = false;
        restart();
        return;
      }
      if (started) {
        endedpending = true;  // ended once the last picture is on the canvas
        wanttick();
        shownotice('Press any key to play again');
      } else {
        state.ended = true;
      }
    },
  };

  // --- the module ---------------------------------------------------------------------------
  window.Module = {
    canvas,
    print(text) { console.log(text); },
    printErr(text) { console.warn(text); say(text); },
  };
  fit();
})();
