// Shared helpers for the visitor tests: a fresh session with an empty field and the ship out of
// reach, and small readers of the screen and the speaker.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/core/backend.h"
#include "platform/host.h"
#include "platform/services.h"
#include "platform/core/runtime.h"
#include "support/harness.h"
#include "support/session.h"

namespace qz::test {

// Where the ship's corners are put when a test wants them out of everyone's way.
constexpr Int faraway = -200;

// A fresh headless session: no bubbles, a full field as far as the idle loops care, and the
// ship's corners off the screen.
inline void quietfield() {
  qz::test::starttest();
  for (int i = 0; i < 50; i++) qz::stat[i] = 0;
  qz::rockunt = 10;
  qz::x1 = qz::y1 = qz::x2 = qz::y2 = qz::x3 = qz::y3 = faraway;  // the alien sign leaves thick lines behind: every drawing sets the width it needs
  qz::setlinestyle(0, 0, 3);
}

// Puts one ship corner (0, 1 or 2) at (px, py) and the others far away.
inline void corner(int which, int px, int py) {
  qz::x1 = qz::y1 = qz::x2 = qz::y2 = qz::x3 = qz::y3 = faraway;
  Int* xs[] = {&qz::x1, &qz::x2, &qz::x3};
  Int* ys[] = {&qz::y1, &qz::y2, &qz::y3};
  *xs[which] = static_cast<Int>(px);
  *ys[which] = static_cast<Int>(py);
}

// The frequencies the speaker was set to in this session, silences left out, in order.
inline std::vector<int> pitches() {
  std::vector<int> out;
  for (const auto& t : qz::host::tones())
    if (t.hz != 0) out.push_back(t.hz);
  return out;
}

inline int count(const std::vector<int>& v, int value) {
  return static_cast<int>(std::count(v.begin(), v.end(), value));
}

// Pixels of the whole screen in colour c (or, with c = -1, in any colour but black).
inline int pixelsof(int c) {
  const std::uint8_t* fb = qz::host::framebuffer();
  return static_cast<int>(std::count_if(
      fb, fb + qz::host::screenwidth * qz::host::screenheight,
      [c](std::uint8_t v) { return c < 0 ? v != 0 : v == c; }));
}

// The screen as it stood when the game first began a wait reaching `at` ms on the clock: what
// an animation shows at that moment, before it wipes itself.
struct Caught {
  std::vector<std::uint8_t> pixels;
  int at(int px, int py) const {
    return pixels.empty() ? -1 : pixels[static_cast<size_t>(py * qz::host::screenwidth + px)];
  }
};

class Catcher final : public qz::platform::Backend {
 public:
  Catcher(qz::platform::Micros at, Caught& caught) : at_(at), caught_(caught) {}
  qz::platform::Micros now() const override { return now_; }
  void waituntil(qz::platform::Micros t) override {
    if (caught_.pixels.empty() && t >= at_) {
      const std::uint8_t* fb = qz::host::framebuffer();
      caught_.pixels.assign(fb, fb + qz::host::screenwidth * qz::host::screenheight);
    }
    if (t > now_) now_ = t;
  }
  bool waitkey() override { return false; }

 private:
  qz::platform::Micros now_ = 0;
  qz::platform::Micros at_;
  Caught& caught_;
};

// Call after the session has started; the result must outlive the session's waits.
inline std::unique_ptr<Caught> catchscreen(double ms) {
  auto caught = std::make_unique<Caught>();
  qz::platform::runtime().backend =
      std::make_unique<Catcher>(static_cast<qz::platform::Micros>(ms * 1000), *caught);
  return caught;
}

}  // namespace qz::test
