// The speaker through a device that pulls samples at its own pace: a sound card (SDL's audio
// callback) or a browser's audio. The device's thread calls pull() with the real clock's
// reading; the game's thread calls add() with each change it makes. Nothing here touches a
// device or a clock, so the whole of it can be driven by a test at simulated times.
//
// The device plays the speaker's timeline a little behind the game's clock, the lead, so that
// every change has been made before its samples are worked out: a change lands on its own
// sample and a 5 ms tick is 5 ms of sound. The lead is kept above the largest stretch the
// device has taken ahead of the clock lately (measured as it plays: its pulls, and pulls that
// come in bursts), plus the game's own slack behind the real clock, the band limit's look ahead,
// and 20 ms of room for a long sound to drift in before the device's speed is known: about
// 35 ms for a card that takes 256 samples at a time, 52 ms for 1024, 122 ms for 4096.
//
// The device's clock is not the game's: a card runs a few tenths of a percent fast or slow, a
// device may pull at uneven times, and SDL's disk driver runs 13 % fast. The device's speed is
// measured as it plays (from the least of its recent paces, which pulls in bursts do not
// move), and the timeline is read at that speed: a tone lasts its length on the real clock,
// to the sample, at its pitch, on a card a little off as on one on time (which plays every
// sample as it is). While the speaker is silent the read position is put back on the clock at
// every pull (unheard, so it costs nothing). Should a long sound still come closer to the clock
// than the game's changes can be sure to be made, the timeline is read slower until the next
// silence. A device that was away (opened again after a long wait, or stalled) starts where the
// clock says, but never past a change it has not played: it plays that change late rather than
// lose or cut it, and catches up at the next silence. What the game played more than half a
// second before the clock while no device pulled is let go of as it plays, never heard.
//
// The web page does not use this: its audio worklet runs on a thread of its own that cannot call
// into the game, so the page's backend pulls a SpeakerStream itself whenever the game waits and
// hands the samples ahead to the worklet, which plays them where the game's clock puts them.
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

  // What the device was asked for: pulls of `request` samples, and `buffered` microseconds of
  // the server's own buffer beyond them. However far its first fill of a large buffer takes it
  // ahead, the lead counts no more of its reach than that and a fixed margin: a server set for
  // seconds of latency plays the game's sound late, but never holds the game or its end.
  void bound(int request, Micros buffered);
  // The device is being opened again: its next pull sets the place from the clock afresh.
  void restart();
  // Whether the speaker is silent and has settled where the device plays (so that stopping the
  // device now cannot be heard).
  bool quiet();

  Micros lead();           // the lead now
  long long late();        // changes made after their samples had been handed to the device
  int largestpull();       // samples
  std::size_t held();      // changes kept (a few, however long no device pulls)

 private:
  double floor() const;  // the least lag behind the clock a pull may start at
  double leadpositions() const;

  std::mutex m_;
  SpeakerStream stream_;
  int rate_;
  double slack_;           // positions
  bool anchored_ = false;
  int largest_ = 0;        // the largest pull
  double most_ = 1e300;    // the most reach the lead counts (positions)
  double taken_ = 0;       // samples the device has taken in all
  double began_ = 0;       // the real position of its first pull
  // Sliding windows of (real position, value), the extreme first: the device's recent least
  // pace, its furthest reach lately, and the least lag of the stream behind the clock since it
  // was last put on it.
  std::deque<std::pair<double, double>> paces_, reaches_, lags_;
  std::deque<std::pair<double, double>> speeds_;  // (real position, least pace) now and then
};

}  // namespace qz::platform
