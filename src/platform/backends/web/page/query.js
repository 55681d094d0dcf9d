// The query: the page's options as the command line's. A page takes exactly its own options,
// each at most once; their values go to the same parser as on the command line, so the checks
// and the messages are the same. Anything else in a link is refused here, with a message, and
// the page plays with the defaults: a link never reaches an option of the command line that
// the page does not offer.

// The options a page takes, by the name of their query parameter.
export const PAGE_OPTIONS = ['seed', 'keys', 'frames', 'frame-ms', 'volume'];
// The fragment (#..., which no server sees, so a recording of any length fits) takes them too,
// and a recording packed: zkeys, the key script deflated (raw) and in base64url.
const FRAGMENT_OPTIONS = [...PAGE_OPTIONS, 'zkeys'];
// Those that still apply to a recording dropped onto the page.
const WITH_RECORDING = ['frame-ms', 'volume'];

// Text from a link as a message shows it: between quotes, control characters written as
// \xNN (or \uNNNN), cut to about 60 characters.
export function quote(text) {
  const cut = [...text].length > 60;
  const shown = [...text].slice(0, 60).map((c) => {
    const n = c.codePointAt(0);
    if (n < 0x20 || (n >= 0x7f && n <= 0x9f)) return '\\x' + n.toString(16).padStart(2, '0');
    if (n === 0x2028 || n === 0x2029 || n === 0xfeff) return '\\u' + n.toString(16);
    return c;
  }).join('');
  return "'" + shown + (cut ? "...'" : "'");
}

// The query `search` (location.search) as name=value pairs in order, a name without "=" an
// option without its value: {pairs, refused}, refused holding a message for each thing that
// is not the page's to take.
export function readquery(search, names = PAGE_OPTIONS) {
  const pairs = [], refused = [];
  const seen = new Set();
  const words = search.replace(/^[?#]/, '').split('&').filter((w) => w);
  for (const w of words) {
    const eq = w.indexOf('=');
    const raw = eq < 0 ? [w, null] : [w.slice(0, eq), w.slice(eq + 1)];
    let name, value;
    try {
      [name, value] = raw.map((t) => t === null ? null : decodeURIComponent(t.replace(/\+/g, ' ')));
    } catch (e) {
      refused.push(`the link's ${quote(w)} is not properly %-encoded`);
      continue;
    }
    if (name.includes('\0') || (value !== null && value.includes('\0'))) {
      refused.push(`the link's ${quote(name)} holds a NUL character`);
      continue;
    }
    if (!names.includes(name)) {
      refused.push(`the page takes ${names.join(', ')} from its link, not ${quote(name)}`);
      continue;
    }
    if (seen.has(name)) {
      refused.push(`the link gives ${name} twice`);
      continue;
    }
    seen.add(name);
    pairs.push([name, value]);
  }
  return { pairs, refused };
}

// A packed recording (zkeys) as its text: null when it is not one.
async function unpack(text) {
  try {
    const b64 = text.replace(/-/g, '+').replace(/_/g, '/');
    const bytes = Uint8Array.from(atob(b64 + '='.repeat((4 - b64.length % 4) % 4)), (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return new TextDecoder('utf-8', { fatal: true }).decode(await new Response(stream).arrayBuffer());
  } catch (e) {
    return null;
  }
}

// The whole link: its query and its fragment, each as readquery reads it, an option given in
// both refused as given twice, and a packed recording unpacked as keys.
export async function readlink(search, hash) {
  const query = readquery(search);
  const fragment = readquery(hash, FRAGMENT_OPTIONS);
  const pairs = [...query.pairs], refused = [...query.refused, ...fragment.refused];
  const given = new Set(pairs.map(([name]) => name));
  for (let [name, value] of fragment.pairs) {
    if (name === 'zkeys') {
      const text = value === null ? null : await unpack(value);
      if (value !== null && text === null) {
        refused.push("the link's zkeys is not a packed recording (deflated, in base64url)");
        continue;
      }
      [name, value] = ['keys', text];
    }
    if (given.has(name)) {
      refused.push(`the link gives ${name} twice`);
      continue;
    }
    given.add(name);
    pairs.push([name, value]);
  }
  return { pairs, refused };
}

// The program's arguments for the pairs of a query that was not refused, or, with `dropped`
// (the path of a recording dropped onto the page), for replaying it. A key script given in
// the query is written by `writefile(name, text)`.
export function argumentlist(pairs, dropped, writefile) {
  const args = [];
  const option = (name, value) => value === null ? '--' + name : '--' + name + '=' + value;
  if (dropped) {
    args.push('--keys=' + dropped);
    for (const [name, value] of pairs)
      if (WITH_RECORDING.includes(name)) args.push(option(name, value));
    return args;
  }
  for (const [name, value] of pairs) {
    if (name === 'keys' && value !== null) {
      // A key script: its lines separated by newlines, written as the file "keys".
      writefile('keys', value);
      args.push('--keys=keys');
      continue;
    }
    args.push(option(name, value));  // without a value: "needs a value", as on the command line
  }
  return args;
}
