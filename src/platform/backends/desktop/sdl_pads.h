// The desktop's game controllers, through SDL's game controller layer: its database of
// controllers (and SDL_GAMECONTROLLERCONFIG for others) names every button by where it sits,
// and the buttons type the game's keys as the controllers' own logic has them.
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
