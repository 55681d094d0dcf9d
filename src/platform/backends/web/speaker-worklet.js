// The speaker's samples, played where the game's clock puts them: sample k of the game (at 44100
// a second) is played at the context's frame k + offset. The page measures the offset now and
// then; a difference is made up a sample at a time, never by a jump that would click or gap.
'use strict';

class Speaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];      // {first, samples}, in order
    this.offset = null;
    this.target = null;
    this.playedto = null;  // the game's sample that the next quantum begins with
    this.late = 0;         // samples of sound (not silence) that came after their time
    this.missing = 0;      // samples played as silence between samples that came
    this.playing = false;  // the first sample has been played
    this.reported = 0;
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.reset) {
        this.chunks = [];
        this.offset = this.target = this.playedto = null;
        this.playing = false;
        this.late = this.missing = 0;
      }
      if (m.offset !== undefined) {
        this.target = m.offset;
        if (this.offset === null) this.offset = m.offset;
      }
      if (m.samples) {
        if (this.playedto !== null && m.first < this.playedto) {
          const over = Math.min(m.samples.length, this.playedto - m.first);
          for (let j = 0; j < over; ++j) if (m.samples[j] !== 0) { this.late += over; break; }
        }
        this.chunks.push({ first: m.first, samples: m.samples });
      }
    };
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
      this.playing = true;
      i += count;
    }
    this.playedto = start + n;
    if (currentFrame - this.reported >= sampleRate) {
      this.reported = currentFrame;
      this.port.postMessage({ late: this.late, missing: this.missing });
    }
    return true;
  }
}

registerProcessor('speaker', Speaker);
