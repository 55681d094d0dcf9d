// The query: the page's options as the command line's. Each goes to the same parser as on the
// command line, so the checks and the messages are the same.

// The options a page takes, by the name of their query parameter.
export const PAGE_OPTIONS = ['seed', 'keys', 'frames', 'frame-ms', 'volume'];

// The program's arguments for the query `search` (location.search), or for a recording dropped
// onto the page and written as the file `dropped`. A key script given in the query is written
// by `writefile(name, text)`.
export function argumentlist(search, dropped, writefile) {
  // name=value pairs in order; a name without "=" is an option without its value.
  const q = search.replace(/^\?/, '').split('&').filter((w) => w).map((w) => {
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
      writefile('keys', value);
      args.push('--keys=keys');
      continue;
    }
    args.push('--' + name + '=' + value);
  }
  return args;
}
