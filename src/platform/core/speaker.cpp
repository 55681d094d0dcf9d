#include "platform/core/speaker.h"

#include <algorithm>

#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz::platform {

bool Speaker::sound(Micros t, unsigned hz) {
  if (hz < lowest) return false;  // the timer cannot divide down that far: the tone goes on
  changes_.push_back({t, static_cast<int>(hz)});
  return true;
}

void Speaker::nosound(Micros t) { changes_.push_back({t, 0}); }

void Speaker::forget(Micros t) {
  const auto after = std::upper_bound(changes_.begin(), changes_.end(), t,
                                      [](Micros v, const Change& c) { return v < c.t; });
  if (after - changes_.begin() < 2) return;
  const auto keep = after - 1;
  first_ += static_cast<std::size_t>(keep - changes_.begin());
  changes_.erase(changes_.begin(), keep);
}

}  // namespace qz::platform

namespace qz {

void sound(std::uint16_t hz) {
  auto& r = platform::runtime();
  if (r.speaker.sound(r.backend->now(), hz)) r.backend->speakerchanged();
}

void nosound() {
  auto& r = platform::runtime();
  r.speaker.nosound(r.backend->now());
  r.backend->speakerchanged();
}

}  // namespace qz
