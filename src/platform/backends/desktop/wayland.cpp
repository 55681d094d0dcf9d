/*
 * Asks the Wayland client library already in the process whether the window's connection has
 * failed; without SDL's Wayland support the answer is false.
 */
#include "platform/backends/desktop/wayland.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace qz::platform {

bool lostwayland(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  // SDL checks this version before filling info, so it must be set first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND)
    return false;
  void* lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return false;
  using Geterror = int (*)(wl_display*);
  const auto geterror = reinterpret_cast<Geterror>(dlsym(lib, "wl_display_get_error"));
  dlclose(lib);  // it stays loaded: SDL holds it
  return geterror && geterror(info.info.wl.display) != 0;
#else
  (void)window;
  return false;
#endif
}

}  // namespace qz::platform
