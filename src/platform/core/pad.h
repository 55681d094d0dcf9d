// Game controllers as keyboards: each button types the key of its action, as the game defines
// it at the moment of the press, through the PC's keyboard buffer and typematic, so a held
// button repeats exactly as a held key does. The face buttons are named by where they sit (SDL's
// controller database and the browser's standard mapping agree on that), so every common
// controller acts alike:
//
//   south (A)  fire            east (B)   thrust          west (X)  reverse
//   north (Y)  hyperspace      d-pad left/right, left/right shoulder, left stick: turn
//   Start      "p" (play, pause)                          Back      Escape
//
// The left stick turns once it is pushed past 0.40 of its travel to a side and lets go once it
// comes back inside 0.25: a stick resting near the edge of its dead zone never chatters.
//
// A key the game keeps as 0 (an extended key, whose scan code the key definition gives to the
// next action) is typed as a lone 0: the game reads 0 and acts, as it does on the first half of
// that extended key.
//
// Any number of controllers act at once, each a keyboard of its own feeding the same buffer; the
// last button pressed on any of them (or the last key) is the one that repeats, as on a PC. A
// controller that goes lets go of everything it held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/keyboard.h"
#include "platform/core/state.h"
#include "platform/core/typematic.h"

namespace qz::platform {

enum class PadButton : std::uint8_t {
  south, east, west, north,
  left, right,                  // the d-pad's
  leftshoulder, rightshoulder,
  start, back,
  count
};
constexpr std::size_t padbuttons = static_cast<std::size_t>(PadButton::count);

// The key a button types now, always a plain key (never the two codes of an extended one);
// nothing for a button that types nothing.
std::optional<std::uint8_t> padkey(PadButton b);

// A controller's whole state at one moment, as a poll reads it.
struct PadState {
  std::array<bool, padbuttons> down{};
  double x = 0;  // the left stick: -1 at the far left, 1 at the far right
};

// The browser's standard mapping: bit i of `pressed` is buttons[i]; `x` is axes[0].
PadState standardpad(std::uint32_t pressed, double x);

// Where the keys go: the keyboard buffer and the typematic the keyboard shares. With `typing`
// false (a script is playing) the controllers' buttons are followed but type nothing.
struct KeyTarget {
  Keyboard& keyboard;
  Typematic& typematic;
  bool typing = true;
};

class Pads {
 public:
  static constexpr double stickpress = 0.40, stickrelease = 0.25;

  // Pad `pad` (the source's own number for it) pressed or let go of a button at `now`.
  void button(int pad, PadButton b, bool down, Micros now, KeyTarget to);
  // Pad `pad`'s left stick moved to `x`.
  void stick(int pad, double x, Micros now, KeyTarget to);
  // Pad `pad` is now in state `s`: what changed since its last state is let go of, then pressed.
  void update(int pad, const PadState& s, Micros now, KeyTarget to);
  // Pad `pad` has gone: what it held is let go of.
  void remove(int pad, Typematic& typematic);
  // Nothing is held any more (the window lost the focus); each pad is taken as at rest.
  void releaseall(Typematic& typematic);
  std::size_t count() const;  // pads seen and not removed
  // A state holds this many pads' places at most.
  static constexpr std::size_t savedpads = 4;
  void save(StateWriter& w) const;
  void load(StateReader& r);

 private:
  // What a pad holds: its buttons and the stick's two sides, each a key of its own.
  static constexpr int stickleft = static_cast<int>(padbuttons), stickright = stickleft + 1;
  static constexpr int sources = stickright + 1;
  struct Pad {
    int id;
    bool present = false;
    std::array<bool, sources> held{};
  };
  Pad& find(int pad);
  int keyid(const Pad& p, int source) const;  // the typematic's name for one key of a pad
  void set(Pad& p, int source, bool down, Micros now, KeyTarget to);
  std::vector<Pad> pads_;  // a removed pad's place goes to the next that comes
};

}  // namespace qz::platform
