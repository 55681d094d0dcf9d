// What the program says goes on the page as well as to the console; a quiet notice at the
// foot of the picture tells the player what the page waits for.
const notice = document.getElementById('notice');
const messages = document.getElementById('messages');

export function say(line) {
  const p = document.createElement('div');
  p.textContent = line;
  messages.appendChild(p);
  messages.hidden = false;
}

export function clearmessages() {
  messages.replaceChildren();
  messages.hidden = true;
}

// The notices are written for the keyboard; on a touch screen they speak of touch.
const TOUCH = { 'press any key': 'tap for sound', 'a key brings the sound': 'a tap brings the sound',
                'Press any key to play again': 'Tap to play again', 'press a key to go on': 'tap to go on' };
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
