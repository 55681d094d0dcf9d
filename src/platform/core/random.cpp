#include "platform/core/random.h"

#include <ctime>

#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz::platform {

void Random::reseed(std::uint32_t seed) {
  // Spread the seed's bits over the whole state, so that nearby seeds start far apart; the
  // state must never be 0, which xorshift would keep for ever.
  std::uint32_t z = seed + 0x9e3779b9u;
  z = (z ^ (z >> 16)) * 0x85ebca6bu;
  z = (z ^ (z >> 13)) * 0xc2b2ae35u;
  z ^= z >> 16;
  state_ = z != 0 ? z : 0x6d2b79f5u;
}

int Random::next() {
  std::uint32_t s = state_;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  state_ = s;
  return static_cast<int>(s >> 17);  // the top 15 bits
}

}  // namespace qz::platform

namespace qz {

Int rand() { return static_cast<Int>(platform::runtime().random.next()); }

void srand(std::uint32_t seed) { platform::runtime().random.reseed(seed); }

std::uint32_t seedclock() {
  auto& r = platform::runtime();
  // Once taken from the calendar the seed stays, so that a recording can name it.
  if (!r.seed) r.seed = static_cast<std::uint32_t>(std::time(nullptr));
  return *r.seed;
}

}  // namespace qz
