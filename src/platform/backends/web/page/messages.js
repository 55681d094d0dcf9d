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

export function shownotice(text) {
  notice.textContent = text || '';
  notice.hidden = !text;
}
