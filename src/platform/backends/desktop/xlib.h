#pragma once
// What the window asks of Xlib itself, through the library SDL has loaded for its x11 driver:
// the program needs no Xlib of its own, and each of these does nothing where SDL uses another
// driver.
#include <SDL.h>

namespace qz::platform {

// Sets Xlib's handler of a broken connection to the display.
void onlostx(int (*handler)(void*));

// Sets Xlib's handler of an error the X server reports for one of our requests (such as a
// window that another client destroyed): `handler` is given Xlib's own words for the error.
void onxerror(void (*handler)(const char* words));

// On an X display that runs no window manager (a cabinet or a kiosk that runs X alone) nobody
// acts on SDL's request for full screen: the window keeps its place and size while SDL draws
// for the whole display. There this moves and sizes the window to the given place at once;
// under a window manager, which announces itself on the root window, it does nothing.
void placeonbarex(SDL_Window* window, const SDL_Rect& to);

}  // namespace qz::platform
