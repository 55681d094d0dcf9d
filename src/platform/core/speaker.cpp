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

void Speaker::save(StateWriter& w) const {
  const Change last = changes_.empty() ? Change{0, 0} : changes_.back();
  w.u8(changes_.empty() ? 0 : 1);
  w.i64(last.t);
  w.u32(static_cast<std::uint32_t>(last.hz));
  w.u64(first_ + (changes_.empty() ? 0 : changes_.size() - 1));
}

void Speaker::load(StateReader& r) {
  const std::uint8_t any = r.u8();
  const Change last{r.i64(), static_cast<int>(r.u32())};
  const std::uint64_t before = r.u64();
  r.check(any <= 1 && last.hz >= 0 && last.hz <= 65535);
  changes_.clear();
  first_ = static_cast<std::size_t>(before);
  if (any == 1) changes_.push_back(last);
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
