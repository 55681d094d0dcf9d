#include "platform/core/keyboard.h"

#include "platform/host.h"
#include "platform/core/runtime.h"
#include "platform/services.h"

namespace qz::platform {

bool Keyboard::typelimited(std::uint8_t code, bool extended) {
  if (keys_.size() >= biosroom) return false;
  keys_.push_back({code, extended});
  return true;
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
