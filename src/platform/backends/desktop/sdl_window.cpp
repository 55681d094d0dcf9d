// The window on the desktop: the game's clock runs with the real one, and while the game waits
// (in delay, in getch, in the frame's own wait) the window takes in the desktop's events, types
// the keys and shows what the game drew, at the display's refresh. It never waits longer than
// the game asked: showing happens only when there is time for it before the wait ends.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/backend.h"
#include "platform/host.h"
#include "platform/harness/ending.h"
#include "platform/harness/options.h"
#include "platform/harness/quote.h"
#include "platform/core/runtime.h"
#include "platform/core/screen/screen.h"
#include "platform/backends/desktop/sdl_audio.h"
#include "platform/backends/desktop/sdl_input.h"
#include "platform/backends/desktop/sdl_pads.h"
#include "platform/backends/desktop/sdl_picture.h"
#include "platform/backends/desktop/wayland.h"
#include "platform/backends/desktop/xlib.h"

namespace qz::platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Micros forever = std::numeric_limits<Micros>::max();
// The game's clock may fall this far behind the real one before it is moved on: a wait that
// ends a little late still lasts exactly what the game asked. The speaker's lead covers it, so
// no change is ever made to a stretch already played.
constexpr Micros slack = 5'000;
// The longest the window sleeps without looking round, so that a signal's quit is seen.
constexpr Micros longestnap = 250'000;
// A game that has waited this long for a key lets go of the sound card until the key comes.
constexpr Micros idleaudio = 1'000'000;

// A connection to the X display that breaks (the server is gone, or it killed our client) is
// the end: Xlib's own handler would call exit, whose destructors then wait on the dead
// connection for ever. Ours says so on one line, removes the temporary files of the outputs
// and ends at once with status 1: the outputs are not written, and no old file is touched.
char lostline[512];

// An error the X server reports for one of our requests (another client destroyed the
// window, say) is the end too, the same way: Xlib's own handler would print its report over
// several lines and call exit.
std::string displayname;

extern "C" int onlostdisplay(void*) { endnow(lostline, 1); }

void onrefused(const char* words) {
  char line[sizeof lostline];
  std::snprintf(line, sizeof line,
                "quazzles: the display %s refused the window's request (%s); nothing was "
                "written\n",
                displayname.c_str(), words);
  endnow(line, 1);
}

void watchdisplay(const std::string& named) {
  displayname = named;
  std::snprintf(lostline, sizeof lostline,
                "quazzles: lost the connection to the display %s; nothing was written\n",
                named.c_str());
  onlostx(onlostdisplay);
  onxerror(onrefused);
}

// The window's icon: the ship, nose up, a bubble and a shot, as the desktop's icon has them.
SDL_Surface* makeicon() {
  constexpr int n = 32;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return nullptr;
  auto* px = static_cast<std::uint32_t*>(icon->pixels);
  const int stride = icon->pitch / 4;
  for (int i = 0; i < n * stride; ++i) px[i] = 0xff000000;
  auto dot = [&](int x, int y, std::uint32_t c) {
    if (x >= 0 && x < n && y >= 0 && y < n) px[y * stride + x] = c;
  };
  auto line = [&](int x0, int y0, int x1, int y1, std::uint32_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
      dot(x0, y0, c);
      dot(x0 + 1, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  };
  for (int a = 0; a < 64; ++a) {  // a bubble, top right
    const double t = a * 2 * 3.14159265358979 / 64;
    dot(26 + static_cast<int>(std::lround(4.5 * std::cos(t))),
        7 + static_cast<int>(std::lround(4.5 * std::sin(t))), 0xffffff55);
  }
  line(5, 29, 14, 8, 0xffffffff);  // the ship, as at the start of a game
  line(14, 8, 23, 29, 0xffffffff);
  line(23, 29, 5, 29, 0xffffffff);
  dot(14, 3, 0xffff55ff);  // and its shot
  dot(15, 3, 0xffff55ff);
  return icon;
}

class Window final : public Backend {
 public:
  ~Window() override { finish(); }
  bool open(const Options& o, std::string& error);

  Micros now() const override { return now_; }
  void waituntil(Micros t) override;
  void poll() override { pump(); }
  bool waitkey() override;
  void speakerchanged() override;
  void finish() override;

 private:
  Micros real() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - zero_).count();
  }
  void wait(Micros until, bool forkey);
  void pump();
  void handle(const SDL_Event& e);
  void stopifasked();
  [[noreturn]] void quit();
  bool typing() const { return runtime().script.done(); }
  bool dirty() const {
    return whole_ || screenchanges() != shownchanges_ || SDL_GetWindowSurface(window_) != drawnon_;
  }
  bool show(Micros until);
  void savescreen();
  void switchfullscreen();
  void placebyhand(bool full);

  SDL_Window* window_ = nullptr;
  bool video_ = false;
  Clock::time_point zero_ = Clock::now();
  Micros now_ = 0;
  Picture picture_;
  KeyInput input_;
  Controllers controllers_;
  Audio audio_;
  Micros refresh_ = 16'667;        // the display's refresh period
  Micros lastshown_ = -1'000'000;  // on the real clock
  // What showing costs: a fixed part, and a part for every pixel of the window drawn.
  double showfixed_ = 300, showperpixel_ = 0.003;  // microseconds
  std::uint64_t shownchanges_ = 0;
  bool whole_ = true;              // the surface is new or was uncovered: show all of it
  SDL_Rect windowed_{0, 0, 0, 0};  // the window's place and size before it went full screen
  SDL_Surface* drawnon_ = nullptr;     // the surface the picture was last drawn on
  std::vector<SDL_Rect> rects_;
};

// How many more descriptors the program may open, counted up to `upto`.
int freedescriptors(int upto) {
  std::vector<int> fds;
  for (int i = 0; i < upto; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  for (int fd : fds) ::close(fd);
  return static_cast<int>(fds.size());
}

// Reaching a display takes several descriptors (the libraries SDL loads for it, the
// connection, the session bus, whose library ends the program outright when it cannot read the
// machine's id), and the sound server a dozen more. Fewer than these left, the window or its
// sound is not even tried, and the player is told why.
constexpr int displayneeds = 8, soundneeds = 10;
bool fewdescriptors() { return freedescriptors(displayneeds) < displayneeds; }
bool Window::open(const Options& o, std::string& error) {
  SDL_SetHint(SDL_HINT_APP_NAME, "Quazzles");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Quazzles");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // SDL would otherwise settle for a window that nobody sees (its offscreen driver); a driver
  // the user names in SDL_VIDEODRIVER is taken as it is.
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  const bool hasx = x && *x, haswl = wl && *wl;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool chosen = asked != nullptr;
  const std::string withoutone = "; run with --headless to play without one";
  const std::string nodescriptors = " (the limit on open files, ulimit -n, leaves too few)";
  if (!chosen && !hasx && !haswl) {
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" +
            withoutone;
    return false;
  }
  if (!chosen && !haswl) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const std::string named = haswl ? std::string("WAYLAND_DISPLAY=") + wl
                                  : std::string("DISPLAY=") + (hasx ? x : "");
  if (fewdescriptors()) {
    error = "cannot open a window on " + named + ": " + std::strerror(EMFILE) + nodescriptors;
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (chosen)
      error = std::string("cannot start the video driver SDL_VIDEODRIVER=") + asked + " (" +
              SDL_GetError() + ")" + withoutone;
    else if (fewdescriptors())
      error = "cannot open a window on " + named + ": " + std::strerror(EMFILE) + nodescriptors;
    else
      error = "cannot reach the display " + named + " (" + SDL_GetError() + ")" + withoutone;
    return false;
  }
  video_ = true;
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!chosen && driver != "x11" && driver != "wayland") {
    error = fewdescriptors()
                ? "cannot open a window on " + named + ": " + std::strerror(EMFILE) + nodescriptors
                : "cannot reach the display " + named + withoutone;
    return false;
  }
  // On X the window's own shared-memory picture is quickest: only what changed is sent.
  if (driver == "x11") {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    watchdisplay(hasx ? x : "");
  } else {
    std::snprintf(lostline, sizeof lostline,
                  "quazzles: lost the connection to the display %s; nothing was written\n",
                  named.c_str());
  }

  SDL_Rect usable{0, 0, screenw, screenh};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = o.scale > 0 ? o.scale : fitscale(usable.w, usable.h - 48);  // a title bar
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
    refresh_ = 1'000'000 / mode.refresh_rate;

  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Quazzles", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             screenw * scale, screenh * scale, flags);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError() + withoutone;
    return false;
  }
  windowed_ = {usable.x + (usable.w - screenw * scale) / 2,
               usable.y + (usable.h - screenh * scale) / 2, screenw * scale, screenh * scale};
  if (o.fullscreen) placebyhand(true);
  SDL_SetWindowMinimumSize(window_, screenw, screenh);
  if (SDL_Surface* icon = makeicon()) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    error = std::string("cannot draw in a window: ") + SDL_GetError() + withoutone;
    return false;
  }
  // The window appears only once it has its picture.
  picture_.fit(surface->w, surface->h);
  rects_.clear();
  picture_.draw(surface, pixels(), rects_);
  drawnon_ = surface;
  shownchanges_ = screenchanges();
  SDL_ShowWindow(window_);
  whole_ = true;

  // Without SDL's controllers the game plays on the keyboard alone.
  if (!controllers_.open()) say(std::string("no game controllers: ") + SDL_GetError());
  zero_ = Clock::now();
  now_ = 0;
  const std::string fewforsound = "the limit on open files, ulimit -n, leaves too few";
  if (o.volume > 0 && freedescriptors(soundneeds) < soundneeds)
    say("no sound (" + fewforsound + "): playing silent");
  else if (o.volume > 0 && !audio_.open(zero_, o.volume, slack, error))
    say("no sound (" + error + "): playing silent");
  error.clear();
  return true;
}

void Window::finish() {
  // Should the sound's thread be stuck in the sound server, SDL's audio is left to it: the
  // program ends without closing SDL as a whole.
  const bool soundclosed = audio_.close();
  controllers_.close();
  if (window_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  if (video_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (soundclosed) SDL_Quit();
    video_ = false;
  }
}

void Window::speakerchanged() {
  const auto& line = runtime().speaker.timeline();
  if (!line.empty()) audio_.add(line.back());
}

void Window::waituntil(Micros t) {
  if (t > now_) wait(t, false);
  else pump();
  now_ = std::max({now_, t, real() - slack});
}

bool Window::waitkey() {
  wait(forever, true);
  audio_.resume();
  now_ = std::max(now_, real());
  return true;
}

void Window::wait(Micros until, bool forkey) {
  const Micros began = real();
  for (;;) {
    pump();
    if (forkey && runtime().keyboard.waiting()) return;
    Micros r = real();
    if (r >= until) return;
    Micros wake = std::min(until, r + longestnap);
    if (forkey && audio_.isopen()) {
      if (r - began >= idleaudio) audio_.suspend();
      else wake = std::min(wake, began + idleaudio);
    }
    if (dirty()) {
      const Micros due = lastshown_ + refresh_ - 1'000;
      if (r >= due) {
        if (show(until)) continue;
      } else {
        wake = std::min(wake, due);
      }
    }
    if (auto rep = input_.nextrepeat()) wake = std::min(wake, *rep);
    if (controllers_.count() > 0) wake = std::min(wake, r + Controllers::pollevery);
    const Micros left = wake - r;
    if (left <= 0) continue;
    if (left >= 2'000) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, static_cast<int>((left - 1'000) / 1'000))) handle(e);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(left));
    }
  }
}

// SIGINT and SIGTERM end the game as closing the window does, its outputs written; every other
// signal (SIGHUP: the terminal has gone; SIGPIPE: an output's reader has; SIGQUIT, SIGUSR1 ...)
// stops it as it stops a headless run, with nothing written.
void Window::stopifasked() {
  const int sig = stopsignal();
  if (sig == 0) return;
  if (sig != SIGINT && sig != SIGTERM) throw host::Left(128 + sig);
  heedstop();
  throw host::Left(0);
}

void Window::pump() {
  stopifasked();
  controllers_.update();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  input_.repeat(real(), runtime().keyboard, typing());
}

// The player closed the window; unless it was the compositor that went, which SDL's wayland
// driver reports the same way. That is a lost display, and ends as it does on X.
void Window::quit() {
  if (lostwayland(window_)) endnow(lostline, 1);
  throw host::Left(0);
}

void Window::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit();  // the window closed, or SIGINT or SIGTERM: as the menu's "q"
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit();
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
          whole_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          input_.releaseall();
          controllers_.releaseall(input_.typematic());
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: {
      WindowKeys asks;
      input_.event(e, real(), runtime().keyboard, typing(), asks);
      if (asks.screenshot) savescreen();
      if (asks.fullscreen) switchfullscreen();
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      controllers_.event(e, real(), {runtime().keyboard, input_.typematic(), typing()});
      break;
    default:
      break;
  }
}

// Shows what the game drew, unless that would take longer than is left of the wait.
bool Window::show(Micros until) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  if (surface != drawnon_) whole_ = true;  // SDL made it anew: nothing of the picture is on it
  if (whole_) picture_.fit(surface->w, surface->h);
  const std::int64_t area = picture_.changes(pixels());
  const Micros began = real();
  const double guess = showfixed_ + showperpixel_ * static_cast<double>(area);
  if (static_cast<double>(until - began) < 1.5 * guess + 200) return false;
  rects_.clear();
  if (picture_.drawchanges(surface, pixels(), rects_) &&
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) != 0) {
    whole_ = true;  // the surface went while it was drawn on: all of it again, on the next
    return false;
  }
  drawnon_ = surface;
  whole_ = false;
  shownchanges_ = screenchanges();
  const Micros end = real();
  lastshown_ = end;
  // Learn what showing costs on this display, the fixed part from small pictures.
  const auto took = static_cast<double>(end - began);
  if (area < 20'000)
    showfixed_ += 0.2 * (took - showfixed_);
  else
    showperpixel_ +=
        0.2 * (std::max(took - showfixed_, 0.0) / static_cast<double>(area) - showperpixel_);
  return true;
}

void Window::savescreen() {
  std::string name, error;
  if (savescreenshot(".", name, error))
    say("screen saved as " + name);
  else
    say(error);
}

void Window::switchfullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (!full) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  }
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Without a window manager SDL can lose track of the window's size on the way back; it is
  // told again what it was.
  if (full && windowed_.w > 0) SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
  placebyhand(!full);
  whole_ = true;
}

// On an X display with no window manager SDL's full screen changes only its own idea of the
// window: the window would keep its place and size, showing a corner of a picture drawn for
// the whole display. There it is moved over the display, and back, by hand.
void Window::placebyhand(bool full) {
  SDL_Rect to = windowed_;
  if (full && SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &to) != 0)
    return;
  placeonbarex(window_, to);
}

}  // namespace

std::unique_ptr<Backend> makewindow(const Options& options, std::string& error) {
  auto w = std::make_unique<Window>();
  if (!w->open(options, error)) return nullptr;  // what was made goes with it
  return w;
}

}  // namespace qz::platform
