#pragma once
// An X display that runs no window manager (a cabinet or a kiosk that runs X alone): nobody
// acts there on SDL's request for full screen, and the window keeps its place and size while
// SDL draws for the whole display. There the window is placed by hand.
#include <SDL.h>

namespace qz::platform {

// Whether the window is on an X display without a window manager that takes requests for
// full screen (none that announces itself on the root window).
bool barex(SDL_Window* window);

// Moves and sizes the window to the given place on the X display, at once.
void placeonx(SDL_Window* window, const SDL_Rect& to);

}  // namespace qz::platform
