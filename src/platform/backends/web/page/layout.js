// Where the picture sits: scaled by CSS by the largest whole factor of device pixels that
// fits, centred on black, above the touch buttons when they are shown.
const W = 640, H = 480;
const canvas = document.getElementById('screen');
const touch = document.getElementById('touch');

export function fit() {
  const dpr = window.devicePixelRatio || 1;
  const bar = touch.hidden ? 0 : touch.offsetHeight;
  const k = Math.max(1, Math.floor(Math.min(window.innerWidth * dpr / W,
                                            (window.innerHeight - bar) * dpr / H)));
  canvas.style.width = (W * k / dpr) + 'px';
  canvas.style.height = (H * k / dpr) + 'px';
}
window.addEventListener('resize', fit);
document.addEventListener('fullscreenchange', fit);
