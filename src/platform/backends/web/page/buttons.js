// The page's own buttons and keys, which never reach the game: full screen, and saving the
// screen as quazzles-NNN.png (numbered on from the last one this browser saved).
const canvas = document.getElementById('screen');

export function switchfullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else document.documentElement.requestFullscreen().catch(() => {});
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
