// Waiting on the game's clock: delay, the frame's wait of step 11 that keeps the pace, and the
// same pace for the steps of the death sequence's wait.
#include <algorithm>

#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz {

void delay(std::uint16_t ms) {
  auto& r = platform::runtime();
  if (ms == 0) return;
  r.backend->waituntil(r.backend->now() + platform::Micros{ms} * 1000);
}

// Step 11: the frame first lasts the base frame time since the previous frame's step 11 (it
// stands in for the drawing of the period's PC), and then the speed setting adds its speeder ms.
void framedelay(Int ms) {
  auto& r = platform::runtime();
  platform::Micros drawn = r.backend->now();
  if (r.laststep11) drawn = std::max(drawn, *r.laststep11 + r.baseframe);
  const platform::Micros until = drawn + platform::Micros{std::max<Int>(ms, 0)} * 1000;
  r.backend->waituntil(until);
  r.laststep11 = until;  // paced from where it should have ended, so the pace never drifts
}

// A step of the death sequence's wait is a frame of the field: at least the base frame time
// from the start of the step, then speeder ms.
void stepbegin() {
  auto& r = platform::runtime();
  r.stepstart = r.backend->now();
}

// The frame after the wait is paced from its last step, as from a frame's step 11: its drawing
// is not swallowed by the long frame of the death, which would move the field twice at once.
void stepdelay(Int ms) {
  auto& r = platform::runtime();
  const platform::Micros drawn = std::max(r.backend->now(), r.stepstart + r.baseframe);
  const platform::Micros until = drawn + platform::Micros{std::max<Int>(ms, 0)} * 1000;
  r.backend->waituntil(until);
  r.laststep11 = until;
}

}  // namespace qz
