// The PC's typematic: a held key types once when pressed, again 500 ms later and then 10.9
// times a second, whatever the desktop's or the browser's own repeat does. Only the last key
// pressed repeats, as on a PC. Every source of keys (the desktop's keyboard, the page's, a game
// controller's buttons) types through one of these, so a held button turns the ship exactly as
// a held key does.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/core/backend.h"
#include "platform/core/keyboard.h"
#include "platform/core/state.h"

namespace qz::platform {

class Typematic {
 public:
  static constexpr Micros firstrepeat = 500'000;
  static constexpr Micros repeatevery = 91'743;  // 10.9 a second

  // The key `id` (the source's own name for it: a scan code, a button) went down at `now` and
  // types `code`. It types at once (dropped when the buffer is full, as the BIOS drops it) and
  // becomes the key that repeats.
  void press(int id, std::uint8_t code, bool extended, Micros now, Keyboard& kb);
  // The key `id` came up: it repeats no more (another key held still does not repeat).
  void release(int id);
  // Nothing repeats; a key held now must be pressed again to type.
  void stop() { held_.reset(); }
  // Types the repeats that have fallen due by `now`. After a stall the repeats a PC would have
  // made still come, as many as the buffer holds.
  void repeat(Micros now, Keyboard& kb);
  // When the held key repeats next; nothing when no key repeats.
  std::optional<Micros> next() const;
  bool holding(int id) const { return held_ && held_->id == id; }
  void save(StateWriter& w) const;
  void load(StateReader& r);

 private:
  struct Held {
    int id;
    std::uint8_t code;
    bool extended;
    Micros next;
  };
  std::optional<Held> held_;
};

}  // namespace qz::platform
