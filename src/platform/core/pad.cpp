#include "platform/core/pad.h"

#include <algorithm>

#include "game/game_state.h"

namespace qz::platform {
namespace {

// The standard mapping's buttons, by their number there.
constexpr std::array<std::pair<int, PadButton>, padbuttons> standard{{
    {0, PadButton::south}, {1, PadButton::east}, {2, PadButton::west}, {3, PadButton::north},
    {14, PadButton::left}, {15, PadButton::right}, {4, PadButton::leftshoulder},
    {5, PadButton::rightshoulder}, {9, PadButton::start}, {8, PadButton::back},
}};

}  // namespace

// A key kept as 0 types a lone 0.
std::optional<std::uint8_t> padkey(PadButton b) {
  switch (b) {
    case PadButton::south: return keyfire;
    case PadButton::east: return keythrust;
    case PadButton::west: return keyreverse;
    case PadButton::north: return keyhyper;
    case PadButton::left:
    case PadButton::leftshoulder: return keyleft;
    case PadButton::right:
    case PadButton::rightshoulder: return keyright;
    case PadButton::start: return 'p';
    case PadButton::back: return 27;
    case PadButton::count: break;
  }
  return std::nullopt;
}

PadState standardpad(std::uint32_t pressed, double x) {
  PadState s;
  for (const auto& [bit, b] : standard) s.down[static_cast<std::size_t>(b)] = (pressed >> bit) & 1;
  s.x = x;
  return s;
}

Pads::Pad& Pads::find(int pad) {
  Pad* free = nullptr;
  for (Pad& p : pads_) {
    if (p.present && p.id == pad) return p;
    if (!p.present && !free) free = &p;
  }
  if (!free) free = &pads_.emplace_back();
  *free = Pad{pad, true, {}};
  return *free;
}

int Pads::keyid(const Pad& p, int source) const {
  // The keyboard's keys are named by numbers from 0 up; a pad's keys by numbers below 0.
  return -1 - static_cast<int>(&p - pads_.data()) * sources - source;
}

void Pads::set(Pad& p, int source, bool down, Micros now, KeyTarget to) {
  const auto s = static_cast<std::size_t>(source);
  if (p.held[s] == down) return;
  p.held[s] = down;
  if (!down) {
    to.typematic.release(keyid(p, source));
    return;
  }
  if (!to.typing) return;
  const PadButton b = source == stickleft    ? PadButton::left
                      : source == stickright ? PadButton::right
                                             : static_cast<PadButton>(source);
  if (auto code = padkey(b)) to.typematic.press(keyid(p, source), *code, false, now, to.keyboard);
}

void Pads::button(int pad, PadButton b, bool down, Micros now, KeyTarget to) {
  if (b >= PadButton::count) return;
  set(find(pad), static_cast<int>(b), down, now, to);
}

void Pads::stick(int pad, double x, Micros now, KeyTarget to) {
  Pad& p = find(pad);
  // Back inside the inner edge lets go; past the outer edge presses.
  if (p.held[stickleft] && x > -stickrelease) set(p, stickleft, false, now, to);
  if (p.held[stickright] && x < stickrelease) set(p, stickright, false, now, to);
  if (!p.held[stickleft] && !p.held[stickright]) {
    if (x <= -stickpress) set(p, stickleft, true, now, to);
    else if (x >= stickpress) set(p, stickright, true, now, to);
  }
}

void Pads::update(int pad, const PadState& s, Micros now, KeyTarget to) {
  Pad& p = find(pad);
  for (std::size_t b = 0; b < padbuttons; ++b)
    if (!s.down[b]) set(p, static_cast<int>(b), false, now, to);
  for (std::size_t b = 0; b < padbuttons; ++b)
    if (s.down[b]) set(p, static_cast<int>(b), true, now, to);
  stick(pad, s.x, now, to);
}

void Pads::remove(int pad, Typematic& typematic) {
  for (Pad& p : pads_) {
    if (!p.present || p.id != pad) continue;
    for (int s = 0; s < sources; ++s)
      if (p.held[static_cast<std::size_t>(s)]) typematic.release(keyid(p, s));
    p = Pad{};
  }
}

void Pads::releaseall(Typematic& typematic) {
  for (Pad& p : pads_) {
    for (int s = 0; s < sources; ++s)
      if (p.held[static_cast<std::size_t>(s)]) typematic.release(keyid(p, s));
    p.held = {};
  }
}

std::size_t Pads::count() const {
  std::size_t n = 0;
  for (const Pad& p : pads_) n += p.present ? 1 : 0;
  return n;
}

void Pads::save(StateWriter& w) const {
  const std::size_t n = std::min(pads_.size(), savedpads);
  w.u8(static_cast<std::uint8_t>(n));
  for (std::size_t i = 0; i < savedpads; ++i) {
    const Pad p = i < n ? pads_[i] : Pad{0, false, {}};
    w.u32(static_cast<std::uint32_t>(p.id));
    w.u8(p.present ? 1 : 0);
    std::uint16_t held = 0;
    for (std::size_t s = 0; s < p.held.size(); ++s) held |= static_cast<std::uint16_t>(p.held[s] << s);
    w.u16(held);
  }
}

void Pads::load(StateReader& r) {
  const std::size_t n = r.u8();
  r.check(n <= savedpads);
  pads_.clear();
  for (std::size_t i = 0; i < savedpads; ++i) {
    Pad p{static_cast<int>(r.u32()), false, {}};
    const std::uint8_t present = r.u8();
    const std::uint16_t held = r.u16();
    r.check(present <= 1 && held < (1u << sources));
    p.present = present == 1;
    for (std::size_t s = 0; s < p.held.size(); ++s) p.held[s] = (held >> s) & 1;
    if (i < n) pads_.push_back(p);
  }
}

}  // namespace qz::platform
