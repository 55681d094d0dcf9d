// Waiting on the game's clock: delay, the wait for a key, the frame's wait of step 11 that
// keeps the pace, and the same pace for the steps of the death sequence's wait.
//
// The base frame time stands in for the drawing of a frame on the PC the game was written for.
// Every wait the game makes comes on top of it, as it did there: step 11 takes the frame's work
// to be the time since the previous step 11 less every wait made since, tops that work up to
// the base frame time, and then waits speeder ms. So a frame lasts its base time, its own waits
// and speeder ms wherever in the frame it waited, and never lends its drawing to the next.
#include <algorithm>
#include <cstdint>

#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz::platform {
namespace {

// How long the drawing still has to run to make up `base`, when `work` of it is done.
Micros topup(Micros base, Micros work) { return std::max<Micros>(base - work, 0); }

Micros millis(Int ms) { return Micros{std::max<Int>(ms, 0)} * 1000; }

// A trace to a pipe has its lines out before a long wait, or when it has waited long enough.
void beforewait(Micros span) {
  auto& r = runtime();
  if (r.trace) r.trace->beforewait(span);
}

}  // namespace

bool waitforkey() {
  auto& r = runtime();
  beforewait(INT64_MAX);  // for as long as the player likes
  const Micros from = r.backend->now();
  const bool came = r.backend->waitkey();
  r.waited += std::max<Micros>(r.backend->now() - from, 0);
  return came;
}

}  // namespace qz::platform

namespace qz {

// A wait counts for what the game asked: a wait that ends late leaves the rest to the frame's
// work, which its step 11 then makes up, so the pace never drifts.
void delay(std::uint16_t ms) {
  auto& r = platform::runtime();
  if (ms == 0) return;
  const platform::Micros span = platform::Micros{ms} * 1000;
  platform::beforewait(span);
  r.backend->waituntil(r.backend->now() + span);
  r.waited += span;
}

// Step 11. The first frame of a run has no step 11 before it: its drawing starts here.
void framedelay(Int ms) {
  auto& r = platform::runtime();
  const platform::Micros now = r.backend->now();
  const platform::Micros work = r.laststep11 ? now - *r.laststep11 - r.waited : 0;
  const platform::Micros until = now + platform::topup(r.baseframe, work) + platform::millis(ms);
  platform::beforewait(until - now);
  r.backend->waituntil(until);
  r.laststep11 = until;  // paced from where it should have ended, so the pace never drifts
  r.waited = 0;
}

// A step of the death sequence's wait is a frame of the field: its drawing lasts the base
// frame time, its own waits come on top, and then speeder ms. The whole step is one of the
// waits of the frame that runs the death sequence.
void stepbegin() {
  auto& r = platform::runtime();
  r.stepstart = r.backend->now();
  r.stepwaited = r.waited;
}

void stepdelay(Int ms) {
  auto& r = platform::runtime();
  const platform::Micros now = r.backend->now();
  const platform::Micros work = now - r.stepstart - (r.waited - r.stepwaited);
  const platform::Micros until = now + platform::topup(r.baseframe, work) + platform::millis(ms);
  platform::beforewait(until - now);
  r.backend->waituntil(until);
  r.waited = r.stepwaited + (until - r.stepstart);
}

}  // namespace qz
