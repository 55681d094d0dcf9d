// The desktop's game controllers, through SDL's game controller layer: its database of
// controllers (and SDL_GAMECONTROLLERCONFIG for others) names every button by where it sits,
// and the buttons type the game's keys as the controllers' own logic has them.
//
// SDL would look at the controllers a thousand times a second while the window waits, which
// costs three to four percent of a core in a menu that waits for a key; the window looks at
// them itself instead, in every pump and at least every `pollevery` while one is there (a
// hundred times a second, under one percent, and well inside a frame of the game). A
// controller plugged in while none is there is found at the window's next look round, within
// a quarter of a second.
#pragma once

#include <SDL.h>

#include <map>

#include "platform/core/backend.h"
#include "platform/core/pad.h"

namespace qz::platform {

class Controllers {
 public:
  Controllers() = default;
  ~Controllers() { close(); }
  Controllers(const Controllers&) = delete;
  Controllers& operator=(const Controllers&) = delete;

  // Starts SDL's controllers; the ones already there come as events. False (and the game
  // plays on without controllers) when SDL cannot have them.
  bool open();
  void close();
  static constexpr Micros pollevery = 10'000;
  // Takes in what the controllers did since the last look; their events follow.
  void update();
  // A controller's event at time `now`; other events are not looked at.
  void event(const SDL_Event& e, Micros now, KeyTarget to);
  // The window lost the focus: nothing is held.
  void releaseall(Typematic& typematic) { pads_.releaseall(typematic); }
  std::size_t count() const { return open_.size(); }

 private:
  bool started_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> open_;
  Pads pads_;
};

}  // namespace qz::platform
