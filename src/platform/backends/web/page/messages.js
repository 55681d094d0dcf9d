// What the program says goes on the page as well as to the console, in the page's own space
// beside the picture; a quiet notice at the foot of the picture tells the player what the page
// waits for.
const notice = document.getElementById('notice');
const messages = document.getElementById('messages');

export function say(line) {
  const p = document.createElement('div');
  p.textContent = line;
  messages.appendChild(p);
  messages.hidden = false;
}

// Messages over the picture (where the page has no room of its own for them) go at the first
// key or touch, and when a game begins: never over the field of a game.
export function messagesoff() {
  if (messages.dataset.over) messages.hidden = true;
}
window.addEventListener('keydown', messagesoff, true);
window.addEventListener('pointerdown', messagesoff, true);

export function clearmessages() {
  messages.replaceChildren();
  messages.hidden = true;
}

// The notices are written for the keyboard; on a touch screen they speak of touch.
const TOUCH = { 'press any key': 'tap for sound', 'a key brings the sound': 'a tap brings the sound',
                'Press any key to play again': 'Tap to play again', 'press a key to go on': 'tap to go on',
                'press a key to go on, Esc to start afresh': 'tap to go on, Esc to start afresh' };
let touch = false;
let said = '';

export function shownotice(text) {
  said = text || '';
  const shown = touch && TOUCH[said] || said;
  notice.textContent = shown;
  notice.hidden = !shown;
}

// What the notice says now, in the keyboard's words.
export function noticetext() {
  return said;
}

// The player uses a touch screen.
export function touchwording() {
  touch = true;
  shownotice(said);
}
