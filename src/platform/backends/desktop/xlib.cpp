/*
 * Calls Xlib through functions looked up by name at run time. A function that cannot be found
 * makes a request lapse quietly instead of failing. X errors travel from Xlib to onerror, which
 * puts the code into words and passes them to the handler held in refused.
 */
#include "platform/backends/desktop/xlib.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace qz::platform {
namespace {

// A function of the Xlib that SDL has loaded, or null when it has none.
template <typename F>
F xlibfunction(const char* name) {
  // RTLD_NOLOAD only finds a library already in the process, so this never brings in Xlib by
  // itself.
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return nullptr;
  auto f = reinterpret_cast<F>(dlsym(lib, name));
  dlclose(lib);  // it stays loaded: SDL holds it
  return f;
}

// Whether no window manager names its own window on the root window, as every one of today
// does.
bool nowindowmanager(Display* display) {
  const auto internatom = xlibfunction<decltype(&XInternAtom)>("XInternAtom");
  const auto getproperty = xlibfunction<decltype(&XGetWindowProperty)>("XGetWindowProperty");
  const auto rootof = xlibfunction<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
  const auto release = xlibfunction<decltype(&XFree)>("XFree");
  // Without the means to ask, a window manager is assumed, and the window is left alone.
  if (!internatom || !getproperty || !rootof || !release) return false;
  // True means the atom is not created: None shows that no client has used the name on this
  // server, so no property can carry it.
  const Atom check = internatom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = getproperty(display, rootof(display), check, 0, 1, False, XA_WINDOW, &type,
                              &format, &items, &after, &data);
  if (data) release(data);
  return got != Success || type != XA_WINDOW || items == 0;
}

void (*refused)(const char*) = nullptr;

int onerror(Display* display, XErrorEvent* e) {
  char words[160] = "an unknown error";
  if (const auto text = xlibfunction<decltype(&XGetErrorText)>("XGetErrorText"))
    text(display, e->error_code, words, sizeof words);
  if (refused) refused(words);
  return 0;
}

}  // namespace

void onxerror(void (*handler)(const char* words)) {
  using Setter = decltype(&XSetErrorHandler);
  // Stored before the hook is set, so an error reported straight afterwards finds its handler.
  refused = handler;
  if (const auto set = xlibfunction<Setter>("XSetErrorHandler")) set(&onerror);
}

void onlostx(int (*handler)(void*)) {
  using Handler = int (*)(void*);
  using Setter = Handler (*)(Handler);
  if (const auto set = xlibfunction<Setter>("XSetIOErrorHandler")) set(handler);
}

void placeonbarex(SDL_Window* window, const SDL_Rect& to) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (to.w <= 0 || to.h <= 0 || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_X11 || !nowindowmanager(info.info.x11.display))
    return;
  const auto moveresize = xlibfunction<decltype(&XMoveResizeWindow)>("XMoveResizeWindow");
  const auto flush = xlibfunction<decltype(&XFlush)>("XFlush");
  if (!moveresize || !flush) return;
  moveresize(info.info.x11.display, info.info.x11.window, to.x, to.y,
             static_cast<unsigned>(to.w), static_cast<unsigned>(to.h));
  // Xlib buffers requests; the flush sends the move now, not at some later call.
  flush(info.info.x11.display);
}

}  // namespace qz::platform
