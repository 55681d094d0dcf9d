// The speaker's samples, played where the game's clock puts them: sample k of the game (at 44100
// a second) is played at the context's frame k + offset. The page measures the offset now and
// then; a difference is made up a sample at a time, never by a jump that would click or gap.
// The samples come in messages, or, where the page may share memory with the audio, through a
// ring that the page writes and this reads, with no message at all.
'use strict';

class Speaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.chunks = [];      // {first, samples}, in order
    this.offset = null;
    this.target = null;
    this.playedto = null;  // the game's sample that the next quantum begins with
    this.late = 0;         // samples of sound (not silence) that came after their time
    this.missing = 0;      // samples played as silence between samples that came
    this.played = 0;       // samples of sound played
    this.playing = false;  // the first sample has been played
    this.reported = 0;
    // The ring: sample k at ring[k % length] for k in [from, end), the two positions in
    // stretch, the count of the page's writes in seq (odd while it writes).
    const shared = options.processorOptions && options.processorOptions.ring;
    if (shared) {
      this.ring = new Float32Array(shared.samples);
      this.stretch = new Float64Array(shared.stretch);
      this.seq = new Int32Array(shared.seq);
      this.seen = 0;       // the end of what the page had written when last looked at
    }
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.reset) {
        this.chunks = [];
        this.offset = this.target = this.playedto = null;
        this.playing = false;
        this.late = this.missing = this.played = 0;
        this.seen = 0;
      }
      if (m.offset !== undefined) {
        this.target = m.offset;
        if (this.offset === null) this.offset = m.offset;
      }
      if (m.samples) {
        this.came(m.first, m.samples);
        this.chunks.push({ first: m.first, samples: m.samples });
      }
    };
  }

  // Samples first.. have come: those already played count as late if they were not silence.
  came(first, samples) {
    if (this.playedto === null || first >= this.playedto) return;
    const over = Math.min(samples.length, this.playedto - first);
    for (let j = 0; j < over; ++j) if (samples[j] !== 0) { this.late += over; break; }
  }

  // The stretch the page has written to the ring, [from, end), or null while it writes.
  written() {
    const s = Atomics.load(this.seq, 0);
    if (s & 1) return null;
    const from = this.stretch[0], end = this.stretch[1];
    if (Atomics.load(this.seq, 0) !== s) return null;
    return { from: Math.max(from, end - this.ring.length), end };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const n = out.length;
    out.fill(0);
    if (this.offset === null) return true;
    // A small difference is made up a sample at a time; a large one (the audio was stopped
    // while the game waited) at once.
    if (Math.abs(this.target - this.offset) > sampleRate / 20) this.offset = this.target;
    else if (this.target > this.offset + 8) this.offset += 1;
    else if (this.target < this.offset - 8) this.offset -= 1;
    const start = currentFrame - this.offset;  // the game's sample at out[0]
    if (this.ring) this.fromring(out, start);
    else this.fromchunks(out, start);
    this.playedto = start + n;
    // What has been played, told a few times a second when it has changed.
    if (currentFrame - this.reported >= sampleRate / 4) {
      this.reported = currentFrame;
      const told = this.late + ' ' + this.missing + ' ' + this.played;
      if (told !== this.told) {
        this.told = told;
        this.port.postMessage({ late: this.late, missing: this.missing, played: this.played,
                                ring: !!this.ring });
      }
    }
    return true;
  }

  fromchunks(out, start) {
    const n = out.length;
    let i = 0;
    while (i < n && this.chunks.length) {
      const c = this.chunks[0];
      const k = start + i;
      const end = c.first + c.samples.length;
      if (end <= k) {
        this.chunks.shift();
        continue;
      }
      if (c.first > k) {
        const skip = Math.min(n - i, c.first - k);
        if (this.playing) this.missing += skip;  // not before the first sample came
        i += skip;
        continue;
      }
      const from = k - c.first, count = Math.min(n - i, end - k);
      out.set(c.samples.subarray(from, from + count), i);
      for (let j = i; j < i + count; ++j) if (out[j] !== 0) this.played += 1;
      this.playing = true;
      i += count;
    }
  }

  fromring(out, start) {
    const w = this.written();
    if (!w) return;  // the page is writing: this quantum is silence, the next has it
    const size = this.ring.length;
    if (w.end > this.seen) {
      const first = Math.max(this.seen, w.from);
      if (this.playedto !== null && first < this.playedto) {
        const to = Math.min(w.end, this.playedto);
        for (let k = first; k < to; ++k) if (this.ring[k % size] !== 0) { this.late += to - first; break; }
      }
      this.seen = w.end;
    }
    const n = out.length;
    for (let i = 0; i < n; ++i) {
      const k = start + i;
      if (k >= w.from && k < w.end) {
        out[i] = this.ring[k % size];
        if (out[i] !== 0) this.played += 1;
        this.playing = true;
      } else if (this.playing && k < w.from) {
        this.missing += 1;  // skipped when a new stretch began past it
      }
    }
  }
}

registerProcessor('speaker', Speaker);
