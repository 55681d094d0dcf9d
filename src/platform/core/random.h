// The game's random numbers: a xorshift generator of our own, so that a seed gives the same
// sequence on every machine and with every compiler.
#pragma once

#include <cstdint>

namespace qz::platform {

class Random {
 public:
  explicit Random(std::uint32_t seed = 1) { reseed(seed); }
  void reseed(std::uint32_t seed);
  int next();  // 0..32767

 private:
  std::uint32_t state_ = 1;
};

}  // namespace qz::platform
