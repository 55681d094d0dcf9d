// A recording dropped onto the page: the run that goes on ends, and the next replays it. It is
// written byte for byte, as the program would read the file, to a folder of the page's own: its
// name only names it there (a name such as "..", "dev" or "tmp" is a file like any other).
import { run, wakegame, restart } from './run.js';
import { say } from './messages.js';
import { quote } from './query.js';

const FOLDER = '/dropped';
let last = null;  // the recording dropped before, gone when the next comes

function keep(name, bytes) {
  const FS = Module.FS;
  if (!FS.analyzePath(FOLDER).exists) FS.mkdir(FOLDER);
  if (last) { try { FS.unlink(last); } catch (e) { /* gone already */ } }
  last = null;
  // "." and ".." would name folders, a "/" a folder of its own, and the file system has
  // its limits: such a name is made plain.
  let base = name.replace(/[\/\\\0]/g, '_').slice(0, 200);
  if (base === '' || base === '.' || base === '..') base = 'recording';
  const path = FOLDER + '/' + base;
  FS.writeFile(path, bytes);
  last = path;
  return path;
}

window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => {
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  if (!file) return;
  file.arrayBuffer().then((data) => {
    run.dropped = keep(file.name, new Uint8Array(data));
    if (run.restarter) {
      restart();
    } else {
      run.restartasked = true;  // the game ends this run when it next looks, at once
      if (run.sleeper) wakegame();
    }
  }).catch((err) => say('quazzles: ' + quote(file.name) + ': cannot be read (' + err.message + ')'));
});
