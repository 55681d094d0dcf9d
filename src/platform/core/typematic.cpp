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

void Typematic::save(StateWriter& w) const {
  const Held h = held_.value_or(Held{0, 0, false, 0});
  w.u8(held_ ? 1 : 0);
  w.u32(static_cast<std::uint32_t>(h.id));
  w.u8(h.code);
  w.u8(h.extended ? 1 : 0);
  w.i64(h.next);
}

void Typematic::load(StateReader& r) {
  const std::uint8_t held = r.u8();
  Held h;
  h.id = static_cast<int>(r.u32());
  h.code = r.u8();
  const std::uint8_t extended = r.u8();
  h.extended = extended == 1;
  h.next = r.i64();
  r.check(held <= 1 && extended <= 1);
  held_.reset();
  if (held == 1) held_ = h;
}

}  // namespace qz::platform
