// The speaker through a device that pulls samples at its own pace: a sound card (SDL's audio
// callback) or a browser's audio. The device's thread calls pull() with the real clock's
// reading; the game's thread calls add() with each change it makes. Nothing here touches a
// device or a clock, so the whole of it can be driven by a test at simulated times.
//
// The device plays the speaker's timeline a little behind the game's clock, the lead, so that
// every change has been made before its samples are worked out: a change lands on its own
// sample and a 5 ms tick is 5 ms of sound. The lead is kept above the largest stretch the
// device has taken at once (measured as it plays: its pulls, and pulls that come in bursts),
// plus the game's own slack behind the real clock and the band limit's look ahead.
//
// The device's clock is not the game's: a card runs a few tenths of a percent fast or slow, a
// device may pull at uneven times, and SDL's disk driver runs 13 % fast. While the speaker is
// silent the read position is put back on the clock at every pull (unheard, so it costs
// nothing). While it sounds, the samples are played one position each, so every tone keeps its
// length to the sample and its pitch; only when a long sound has taken the device more than a
// few milliseconds ahead of the clock is the timeline read a little slower until it is back. A device that was away (opened again after a long wait, or stalled) starts where the
// clock says, but never past a change it has not played: it plays that change late rather than
// lose or cut it, and catches up at the next silence.
#pragma once

#include <deque>
#include <mutex>
#include <utility>

#include "platform/core/backend.h"
#include "platform/core/speaker.h"
#include "platform/core/speaker_render.h"

namespace qz::platform {

class Playback {
 public:
  // `slack`: how far the game's clock may lag the real one when it makes a change.
  Playback(int volume, Micros slack, int samplerate = wavrate);

  // A change the game has just made (any thread).
  void add(const Change& c);

  // Where in the timeline a pull's samples were taken: sample i of it is at position
  // from + i * step (positions as in SpeakerStream: game time in samples).
  struct Taken {
    double from = 0;
    double step = 1;
  };
  // The device wants n samples now; `now` is the real clock, in microseconds on the game's
  // clock's scale (the game's clock reads the real one, less its slack at most).
  Taken pull(Micros now, std::int16_t* out, int n);

  // The device is being opened again: its next pull sets the place from the clock afresh.
  void restart();
  // Whether the speaker is silent and has settled where the device plays (so that stopping the
  // device now cannot be heard).
  bool quiet();

  Micros lead();           // the lead now
  long long late();        // changes made after their samples had been handed to the device
  int largestpull();       // samples

 private:
  double leadpositions() const;

  std::mutex m_;
  SpeakerStream stream_;
  int rate_;
  double slack_;           // positions
  bool anchored_ = false;
  double reach_ = 0;       // the most the device has taken ahead of the clock's line at once
  int largest_ = 0;
  std::deque<std::pair<double, double>> recent_;  // (real position, distance) of recent pulls
};

}  // namespace qz::platform
