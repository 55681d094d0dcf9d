#include "platform/core/keyboard.h"

#include <algorithm>

#include "platform/host.h"
#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz::platform {

bool Keyboard::typelimited(std::uint8_t code, bool extended) {
  if (keys_.size() >= biosroom) return false;
  push({code, extended});
  return true;
}

void Keyboard::save(StateWriter& w) const {
  const std::size_t n = std::min(keys_.size(), savedroom);
  w.u8(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < savedroom; ++i) {
    const Key k = i < n ? keys_[i] : Key{0, false};
    w.u8(k.code);
    w.u8(k.extended ? 1 : 0);
  }
}

void Keyboard::load(StateReader& r) {
  const std::size_t n = r.u8();
  r.check(n <= savedroom);
  keys_.clear();
  for (std::size_t i = 0; i < savedroom; ++i) {
    const std::uint8_t code = r.u8();
    const std::uint8_t extended = r.u8();
    r.check(extended <= 1);
    if (i < n) keys_.push_back({code, extended == 1});
  }
}

std::uint8_t Keyboard::get() {
  Key& front = keys_.front();
  if (front.extended) {
    front.extended = false;  // the scan code follows on the next read
    return 0;
  }
  const std::uint8_t code = front.code;
  keys_.pop_front();
  return code;
}

}  // namespace qz::platform

namespace qz {

Int kbhit() {
  auto& r = platform::runtime();
  r.backend->poll();
  if (r.recorder) r.recorder->polled(r.keyboard.waiting());
  return r.keyboard.waiting() ? 1 : 0;
}

Int getch() {
  auto& r = platform::runtime();
  r.backend->poll();
  // The game waits for a key: the script's next one comes at once, whatever its frame.
  if (!r.keyboard.waiting()) r.script.typenext(r.keyboard);
  while (!r.keyboard.waiting()) {
    // nobody will ever type again: the run is over
    if (!platform::waitforkey()) throw host::Left(0);
  }
  if (r.recorder) r.recorder->read(r.keyboard.nextcode(), r.keyboard.nextiszero());
  return r.keyboard.get();
}

}  // namespace qz
