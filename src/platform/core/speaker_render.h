// Turns the speaker's timeline into sound, as a PC's speaker makes it.
//
// The PC's timer divides 1193182 Hz by a whole number, so each tone sounds at
// 1193182 / (1193182 / hz) Hz. The timer drives the speaker between 0 (the cone at rest, as in
// silence) and 1, as a square wave that starts at 1 when the tone is asked for. That wave is
// band-limited (nothing above the sample rate's band can fold back into it, however high the
// tone), then goes through the cone: it cannot hold a constant push, so it lets go of it within a
// few milliseconds (a high-pass near 100 Hz: a single 5 ms pulse is a click, and the sound's mean
// is 0), and it cannot follow the fastest edges (a gentle roll-off above about 7.5 kHz).
//
// A tone asked for at the very moment of the silence before it (the game switched the speaker
// off and at once on again, with nothing in between that took time) keeps a short silence there,
// as the PC's own drawing in between would: `gap` of it, taken from the start of the new tone, so
// that every later change keeps its time. The speaker's timeline (and the trace) keep the game's
// own times; only the sound has the gap.
//
// SpeakerStream is the one renderer of every output: the sound card's feed, the WAV file and the
// browser's audio all make their samples with it. It needs nothing but the standard library.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "platform/core/speaker.h"
#include "platform/core/state.h"

namespace qz::platform {

constexpr int wavrate = 44100;

// The tone the speaker really makes for a request of hz (0 for silence).
double pitfrequency(int hz);

// A stream of samples made from the speaker's changes, fed as they come.
//
// Positions are on the game's clock, counted in samples: sample position p sounds at
// p / samplerate seconds of game time, so a change at t microseconds lands on position
// t * samplerate / 1e6. The stream has a read position (position()), where its next sample is
// taken; every pull() makes samples from there on and moves it forward, `step` positions a
// sample (1 unless setstep() said otherwise). Position and step are doubles: a player that must
// follow a clock other than the samples' (a sound card running a little fast) can read the
// timeline at any pace and from any place, and the stream stays one continuous sound.
//
// Use:
//   SpeakerStream s(44100, volume);
//   s.add(change) for each change of the speaker, in time order, before its samples are pulled;
//   s.pull(buffer, n) for the next n samples.
// A sample depends on the changes up to about reach() positions after it (the band limit looks a
// little ahead), so a player must pull a stretch only once every change up to reach() beyond its
// end has been added; a change added later than that is played as well as it still can be (its
// part already pulled is missed) and counted by late().
//
// The stream keeps only the changes it can still need: memory stays small however long it runs.
// It is not thread-safe: a player on another thread guards it with its own lock. A player fed
// by a device with a clock of its own (a sound card, a browser's audio) wants Playback
// (platform/core/playback.h), which keeps such a stream on the game's clock.
class SpeakerStream {
 public:
  static constexpr Micros gap = 250;  // microseconds of silence kept before a tone, see above

  explicit SpeakerStream(int samplerate = wavrate, int volume = 100);

  // A change of the speaker, later than (or at the time of) the one before.
  void add(const Change& c);
  // Makes the next n samples (16-bit, mono) into out.
  void pull(std::int16_t* out, int n);
  void pull(std::vector<std::int16_t>& out, int n);  // appended to out

  double position() const { return pos_; }
  // The read position moves `step` positions a sample, from now on (kept within 0.5 .. 2).
  void setstep(double step);
  double step() const { return step_; }
  // Puts the read position at p, if nothing sounds from where it is now to p (and a little
  // around): then the jump cannot be heard, the cone settling as it was. False, and nothing
  // moves, when something sounds in between. A player uses this to catch up with (or wait for)
  // its clock while the speaker is silent.
  bool moveto(double p);
  // Puts the read position at p whatever sounds there (a jump may click). For starting afresh.
  void jumpto(double p);
  // Puts the read position at p with the cone where it would be had the stream played all along,
  // for a player that starts late: a sound that starts in the middle of a tone takes it up as it
  // is, with no click of its own. The tenth of a second before p (not before the read position)
  // is made and thrown away; the cone forgets in far less.
  void startat(double p);
  // The furthest position from the read position towards `limit` (forward) that moveto() can
  // reach unheard: `limit` itself, or just before the next change that sounds, or the read
  // position when something sounds there already.
  double quietto(double limit) const;
  // Whether nothing sounds anywhere from position a to b (a <= b), the band limit's spread
  // included.
  bool quiet(double a, double b) const;
  // How many positions ahead of a sample the changes that shape it can lie.
  double reach() const { return halfwidth_; }
  int samplerate() const { return rate_; }
  // Changes added after part of their sound had already been pulled.
  long long late() const { return late_; }
  // How many changes it keeps.
  std::size_t held() const { return line_.size(); }
  // The last change added, after the gap rule (what the speaker is doing now), if any.
  const Change* last() const { return line_.empty() ? nullptr : &line_.back(); }
  // Where the cone is (the high-pass's last input and output). A stream fed the same changes
  // and put at the same position with the same cone makes the very same samples from there on,
  // without making every sample before: a game played again quickly takes up its sound exactly.
  struct Cone {
    double in = 0, out = 0;
  };
  Cone cone() const { return {hpin_, hpout_}; }
  void setcone(Cone c) {
    hpin_ = c.in;
    hpout_ = c.out;
  }
  // The whole stream as a state holds it: the changes it keeps (at most savedchanges, far more
  // than a run can make), its positions and its cone. A stream loaded so makes the very samples
  // the saved one would have made, from the same changes added after.
  static constexpr std::size_t savedchanges = 256;
  void save(StateWriter& w) const;
  void load(StateReader& r);

 private:
  double at(const Change& c) const { return static_cast<double>(c.t) * rate_ / 1e6; }
  void trim();

  int rate_;
  double gain_;
  double halfwidth_;       // positions either side of a step where it has not yet settled
  std::deque<Change> line_;  // from the change in force at pos_ - halfwidth_ on
  double pos_ = 0;
  double step_ = 1;
  double pulled_ = -1e300;  // the furthest position any pull has made a sample at
  long long late_ = 0;
  // The cone's high-pass: its last input and output.
  double hpcoef_;
  double hpin_ = 0, hpout_ = 0;
  std::vector<double> wave_;  // scratch: the band-limited wave of a pull
};

// The first `samples` samples of a whole timeline (in time order), from position 0.
std::vector<std::int16_t> render(const std::vector<Change>& changes, std::int64_t samples,
                                 int samplerate = wavrate, int volume = 100);

}  // namespace qz::platform
