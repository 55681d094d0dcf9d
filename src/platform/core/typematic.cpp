#include "platform/core/typematic.h"

namespace qz::platform {

void Typematic::press(int id, std::uint8_t code, bool extended, Micros now, Keyboard& kb) {
  kb.typelimited(code, extended);
  held_ = Held{id, code, extended, now + firstrepeat};
}

void Typematic::release(int id) {
  if (holding(id)) held_.reset();
}

void Typematic::repeat(Micros now, Keyboard& kb) {
  if (!held_) return;
  const auto room = static_cast<Micros>(Keyboard::biosroom);
  if (now - held_->next > repeatevery * room) held_->next = now - repeatevery * (room - 1);
  while (held_->next <= now) {
    kb.typelimited(held_->code, held_->extended);
    held_->next += repeatevery;
  }
}

std::optional<Micros> Typematic::next() const {
  if (!held_) return std::nullopt;
  return held_->next;
}

}  // namespace qz::platform
