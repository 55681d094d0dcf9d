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
  std::uint32_t state() const { return state_; }
  // False (and nothing changes) for 0, which no generator ever reaches.
  bool setstate(std::uint32_t s) {
    if (s == 0) return false;
    state_ = s;
    return true;
  }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace qz::platform
