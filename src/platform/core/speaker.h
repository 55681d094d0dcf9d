// The PC speaker as a timeline: every change of its state, stamped with the game's clock, so
// that a backend can play it back to the sample and the trace and the WAV can show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/state.h"

namespace qz::platform {

struct Change {
  Micros t;  // when, on the game's clock
  int hz;    // the frequency asked for; 0 for silence
};

class Speaker {
 public:
  static constexpr int lowest = 19;  // below this a request changes nothing

  // Returns whether the request changed anything (and so was recorded).
  bool sound(Micros t, unsigned hz);
  void nosound(Micros t);

  // The changes kept; they are numbered from the start of the run, timeline()[i] being change
  // number first() + i.
  const std::vector<Change>& timeline() const { return changes_; }
  std::size_t first() const { return first_; }
  void clear() {
    changes_.clear();
    first_ = 0;
  }
  // Lets go of the changes made before t, all but the last of them: the state at t stays known.
  void forget(Micros t);
  // A state holds what the speaker is doing (its last change, if any) and how many changes
  // came before it; loaded, the timeline is that change alone.
  void save(StateWriter& w) const;
  void load(StateReader& r);

 private:
  std::vector<Change> changes_;
  std::size_t first_ = 0;
};

}  // namespace qz::platform
