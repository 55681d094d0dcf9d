// Waiting on the game's clock: delay, and the frame's wait of step 11 that keeps the pace.
#include <algorithm>

#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz {

void delay(std::uint16_t ms) {
  auto& r = platform::runtime();
  if (ms == 0) return;
  r.backend->waituntil(r.backend->now() + platform::Micros{ms} * 1000);
}

// Step 11: speeder ms, and at least the base frame time since the previous frame's step 11,
// so the wait and everything else the frame did count toward the frame's length.
void framedelay(Int ms) {
  auto& r = platform::runtime();
  platform::Micros until = r.backend->now() + platform::Micros{std::max<Int>(ms, 0)} * 1000;
  if (r.laststep11) until = std::max(until, *r.laststep11 + r.baseframe);
  r.backend->waituntil(until);
  r.laststep11 = until;  // paced from where it should have ended, so the pace never drifts
}

}  // namespace qz
