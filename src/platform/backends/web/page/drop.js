// A recording dropped onto the page: the run that goes on ends, and the next replays it.
import { run, wakegame, restart } from './run.js';

window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => {
  e.preventDefault();
  const file = e.dataTransfer.files[0];
  if (!file) return;
  file.text().then((text) => {
    const name = file.name.replace(/[\/\\]/g, '_') || 'recording';
    Module.FS.writeFile(name, text);
    run.dropped = name;
    if (run.restarter) {
      restart();
    } else {
      run.restartasked = true;  // the game ends this run when it next looks, at once
      if (run.sleeper) wakegame();
    }
  });
});
