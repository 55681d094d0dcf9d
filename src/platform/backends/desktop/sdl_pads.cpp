/*
 * Passes SDL's controller events on to pads_ as button and stick changes, along with the KeyTarget
 * they act on. After open() succeeds, update() makes SDL read the hardware and event() takes the
 * resulting events one by one. The map open_ holds each handle under its instance id, from the
 * added event until removal or close().
 */
#include "platform/backends/desktop/sdl_pads.h"

#include <optional>

namespace qz::platform {
namespace {

std::optional<PadButton> button(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::east;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::west;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::north;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::right;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::leftshoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::rightshoulder;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::start;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::back;
    default: return std::nullopt;
  }
}

}  // namespace

bool Controllers::open() {
  if (started_) return true;
  // With this hint at 0, SDL's event pump no longer reads the controllers, so their events depend
  // on update().
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return started_;
}

void Controllers::update() {
  if (started_) SDL_GameControllerUpdate();
}

void Controllers::close() {
  // Handles go back before the subsystem that owns them is shut down.
  for (auto& [id, gc] : open_) SDL_GameControllerClose(gc);
  open_.clear();
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = false;
}

void Controllers::event(const SDL_Event& e, Micros now, KeyTarget to) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is the device's index here; everywhere else it is the controller's own number.
      SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
      if (!gc) return;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
      // SDL counts openings of one controller, so this close undoes only the second opening and
      // the stored handle stays valid.
      if (!open_.emplace(id, gc).second) SDL_GameControllerClose(gc);  // already open
      return;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      pads_.remove(e.cdevice.which, to.typematic);
      auto it = open_.find(e.cdevice.which);
      if (it == open_.end()) return;
      SDL_GameControllerClose(it->second);
      open_.erase(it);
      return;
    }
    // SDL sends these only for the controllers opened here.
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (auto b = button(e.cbutton.button))
        pads_.button(e.cbutton.which, *b, e.type == SDL_CONTROLLERBUTTONDOWN, now, to);
      return;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // Only sideways movement counts: 32767 becomes 1.0, and -32768 lands just past -1.0.
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
        pads_.stick(e.caxis.which, e.caxis.value / 32767.0, now, to);
      return;
    }
    default:
      return;
  }
}

}  // namespace qz::platform
