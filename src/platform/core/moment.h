// A moment of the game: everything the game and the services it calls hold, as a state keeps
// it: the game's variables, the screen, the generator, the keyboard buffer, the speaker, the
// frame count and the pace of the frames. A backend takes one where the game passes a safe
// point (services.h), and a loaded one, with the backend's own clock, puts the game back there.
#pragma once

#include "platform/core/state.h"

namespace qz::platform {

void savemoment(StateWriter& w);
void loadmoment(StateReader& r);

}  // namespace qz::platform
