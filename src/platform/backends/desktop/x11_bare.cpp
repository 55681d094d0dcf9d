#include "platform/backends/desktop/x11_bare.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace qz::platform {
namespace {

// SDL has loaded Xlib for its x11 driver; its functions are taken from that same library, so
// the program needs no Xlib of its own and runs where SDL uses another driver.
struct Xlib {
  decltype(&XInternAtom) internatom = nullptr;
  decltype(&XGetWindowProperty) getproperty = nullptr;
  decltype(&XFree) free = nullptr;
  decltype(&XMoveResizeWindow) moveresize = nullptr;
  decltype(&XFlush) flush = nullptr;
  Display* display = nullptr;
  ::Window window = 0, root = 0;
  explicit operator bool() const { return display && internatom && getproperty && moveresize; }
};

template <typename F>
void take(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
}

Xlib xlibof(SDL_Window* window) {
  Xlib x;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return x;
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return x;
  take(lib, "XInternAtom", x.internatom);
  take(lib, "XGetWindowProperty", x.getproperty);
  take(lib, "XFree", x.free);
  take(lib, "XMoveResizeWindow", x.moveresize);
  take(lib, "XFlush", x.flush);
  decltype(&XDefaultRootWindow) rootof = nullptr;
  take(lib, "XDefaultRootWindow", rootof);
  dlclose(lib);  // it stays loaded: SDL holds it
  if (!rootof) return {};
  x.display = info.info.x11.display;
  x.window = info.info.x11.window;
  x.root = rootof(x.display);
  return x;
}

}  // namespace

bool barex(SDL_Window* window) {
  const Xlib x = xlibof(window);
  if (!x) return false;
  // A window manager of today names its own window in this property of the root window.
  const Atom check = x.internatom(x.display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = x.getproperty(x.display, x.root, check, 0, 1, False, XA_WINDOW, &type, &format,
                                &items, &after, &data);
  if (data && x.free) x.free(data);
  return got != Success || type != XA_WINDOW || items == 0;
}

void placeonx(SDL_Window* window, const SDL_Rect& to) {
  const Xlib x = xlibof(window);
  if (!x || to.w <= 0 || to.h <= 0) return;
  x.moveresize(x.display, x.window, to.x, to.y, static_cast<unsigned>(to.w),
               static_cast<unsigned>(to.h));
  if (x.flush) x.flush(x.display);
}

}  // namespace qz::platform
