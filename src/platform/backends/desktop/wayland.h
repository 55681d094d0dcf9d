#pragma once
// What the window asks of the Wayland client library itself, through the one SDL has loaded
// for its wayland driver; it does nothing where SDL uses another driver.
#include <SDL.h>

namespace qz::platform {

// Whether the window's connection to its Wayland compositor has broken (the compositor is
// gone, or it cut us off). SDL reports that as a request to quit, as if the player had closed
// the window; this tells the two apart.
bool lostwayland(SDL_Window* window);

}  // namespace qz::platform
