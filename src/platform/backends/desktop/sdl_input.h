// The desktop's keyboard as a PC's. SDL's key and text events become the PC's key codes in the
// keyboard buffer, which keeps at most 15 keys typed on the keyboard, as the BIOS does. A held
// key repeats as a PC repeats it by default, whatever the desktop's own setting: first 500 ms
// after the press, then 10.9 times a second; the desktop's own repeats are ignored.
// PrintScreen and Alt+Enter are the window's: they never reach the game.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/core/backend.h"
#include "platform/core/keyboard.h"
#include "platform/core/typematic.h"

namespace qz::platform {

// What a key asked of the window rather than of the game.
struct WindowKeys {
  bool screenshot = false;  // PrintScreen
  bool fullscreen = false;  // Alt+Enter
};

class KeyInput {
 public:
  // One event at time `now`. With `typing` false the keyboard's keys are not the game's (a
  // script is playing): only the window's own keys act.
  void event(const SDL_Event& e, Micros now, Keyboard& kb, bool typing, WindowKeys& asks);
  // Types the repeats that have fallen due by `now`.
  void repeat(Micros now, Keyboard& kb, bool typing);
  // When the held key repeats next; nothing when no key repeats.
  std::optional<Micros> nextrepeat() const;
  // The window has lost the keyboard: nothing is held any more.
  void releaseall();

 private:
  void press(SDL_Scancode key, std::uint8_t code, bool extended, Micros now, Keyboard& kb,
             bool typing);
  Typematic typematic_;  // the last key pressed repeats while it is held
  // A key has gone down whose character comes in the text event that follows it.
  SDL_Scancode awaiting_ = SDL_SCANCODE_UNKNOWN;
};

}  // namespace qz::platform
