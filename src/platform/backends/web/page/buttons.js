// The page's own buttons and keys, which never reach the game: full screen, and saving the
// screen as quazzles-NNN.png (numbered on from the last one this browser saved).
import { shownotice, noticetext } from './messages.js';

const canvas = document.getElementById('screen');
const root = document.documentElement;

// Where the browser has no full screen for a page (an iPhone's Safari), the button tells how
// to have the page on a screen of its own instead, for a while or until the next key or touch.
const HOME_SCREEN = 'for full screen, add the page to the home screen (Share, then Add to Home Screen)';
const TOLD_FOR = 8000;
let told = 0, before = '';
function tellhomescreen() {
  if (!told) before = noticetext();
  clearTimeout(told);
  shownotice(HOME_SCREEN);
  const untell = () => {
    if (!told) return;
    clearTimeout(told);
    told = 0;
    if (noticetext() === HOME_SCREEN) shownotice(before);
  };
  told = setTimeout(untell, TOLD_FOR);
  setTimeout(() => {
    window.addEventListener('keydown', untell, { once: true });
    window.addEventListener('pointerdown', untell, { once: true });
  });
}

export function switchfullscreen() {
  const full = document.fullscreenElement ?? document.webkitFullscreenElement;
  if (full) {
    (document.exitFullscreen ?? document.webkitExitFullscreen).call(document);
    return;
  }
  const ask = root.requestFullscreen ?? root.webkitRequestFullscreen;
  if (!ask || document.fullscreenEnabled === false) {
    tellhomescreen();
    return;
  }
  Promise.resolve(ask.call(root)).catch(() => {});
}

let shots = 0;
export function savescreen() {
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

document.getElementById('fullscreen').addEventListener('click', switchfullscreen);
document.getElementById('save').addEventListener('click', savescreen);
