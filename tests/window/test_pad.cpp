// Game controllers in the real window, on an X server of the test's own: SDL's virtual joysticks
// stand in for them, laid out as SDL's controllers are. A game played with nothing but them reads
// their keys in its trace (a held turn at the PC's pace, a stick at rest near its dead zone
// typing nothing, a pad that goes while a button is held letting go of it, two pads at once),
// and the recording of it plays the same game again headless.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/desktop/sdl_pads.h"
#include "platform/core/runtime.h"
#include "platform/core/typematic.h"
#include "support/harness.h"
#include "sanitizer.h"
#include "xserver.h"

namespace {

using qz::test::Env;
using qz::test::Scratch;
using Steady = std::chrono::steady_clock;

qz::test::XServer& xserver() {
  static qz::test::XServer x(1024, 768);
  return x;
}

void sleepms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long long micros(Steady::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// One of SDL's virtual joysticks, made a game controller by its type (SDL maps such a joystick
// button for button), set from the test's thread. It holds only its present state, which SDL
// takes in when the game next looks at its controllers: each change waits for that look, so
// that a quick tap is not lost between two looks (a real controller's driver queues its
// changes). The look, in the game's thread, also sees when a press has reached the keyboard
// buffer.
class VirtualPad {
 public:
  // A controller as SDL's controllers are laid out; or, with `plain`, a joystick of four
  // buttons that SDL has no mapping for.
  explicit VirtualPad(bool plain = false) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = plain ? SDL_JOYSTICK_TYPE_UNKNOWN : SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = plain ? 2 : SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = plain ? 4 : SDL_CONTROLLER_BUTTON_MAX;
    d.name = plain ? "Plain stick" : "Virtual pad";
    d.userdata = this;
    d.Update = [](void* self) { static_cast<VirtualPad*>(self)->updated(); };
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) return;
    id_ = SDL_JoystickGetDeviceInstanceID(index);
    guid_ = SDL_JoystickGetDeviceGUID(index);
    joystick_ = SDL_JoystickOpen(index);
  }
  ~VirtualPad() { detach(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // Whether the game has opened it as a game controller, within `ms`.
  bool opened(int ms = 5000) const {
    for (int i = 0; i < ms / 10 && joystick_ && !SDL_GameControllerFromInstanceID(id_); ++i)
      sleepms(10);
    return joystick_ && SDL_GameControllerFromInstanceID(id_);
  }
  // Its name in SDL's database of mappings, which leaves out the checksum of its name.
  std::string guid() const {
    SDL_JoystickGUID g = guid_;
    g.data[2] = g.data[3] = 0;
    char text[33];
    SDL_JoystickGetGUIDString(g, text, sizeof text);
    return text;
  }
  void button(SDL_GameControllerButton b, bool down) {
    {
      // The look that finds the press under way skips it; the next one takes it in.
      std::lock_guard<std::mutex> lock(m_);
      if (down) {
        pressed_ = micros(Steady::now());
        takenin_.reset();
      }
      SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    }
    takenin();
  }
  void stick(double x) {
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX,
                               static_cast<Sint16>(x * 32767));
    takenin();
  }
  void detach() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }
  // From each press to the look that took it in and typed its key, in µs.
  std::vector<long long> latencies() {
    std::lock_guard<std::mutex> lock(m_);
    return latencies_;
  }

 private:
  // Until a look has begun since the state was set (one under way would have kept the state
  // from being set until it was over).
  void takenin() {
    const long long set = looks_;
    for (int i = 0; i < 2000 && looks_ <= set; ++i) sleepms(1);
  }
  // In the game's thread, just before SDL takes in the state set since the last look; the
  // events it makes of it are handled, and their keys typed, in the same pump.
  void updated() {
    ++looks_;
    std::unique_lock<std::mutex> lock(m_, std::try_to_lock);
    if (!lock.owns_lock() || !pressed_) return;
    const std::size_t keys = qz::platform::runtime().keyboard.keys();
    const long long now = micros(Steady::now());
    if (!takenin_) {
      takenin_ = now;
      before_ = keys;
      return;
    }
    if (keys == before_) return;
    // Counted once its key is found in the buffer (not when the game read it first).
    if (keys > before_) latencies_.push_back(*takenin_ - *pressed_);
    pressed_.reset();
  }

  SDL_JoystickID id_ = -1;
  SDL_JoystickGUID guid_{};
  SDL_Joystick* joystick_ = nullptr;
  std::atomic<long long> looks_{0};
  std::mutex m_;
  std::optional<long long> pressed_, takenin_;
  std::size_t before_ = 0;
  std::vector<long long> latencies_;
};

// The keys the game read in its frames, with runs of the same key counted: ",x17 .x1 ...".
std::vector<std::pair<int, int>> runs(const std::vector<qz::test::Frame>& frames) {
  std::vector<std::pair<int, int>> out;
  for (const auto& f : frames) {
    const int k = static_cast<int>(f["k"]);
    if (k == 0) continue;
    if (!out.empty() && out.back().first == k) ++out.back().second;
    else out.push_back({k, 1});
  }
  return out;
}

std::string show(const std::vector<std::pair<int, int>>& r) {
  std::string s;
  for (const auto& [k, n] : r)
    s += (k == 27 ? std::string("esc") : "'" + std::string(1, static_cast<char>(k)) + "'") + "x" +
         std::to_string(n) + " ";
  return s;
}

// What a key held for `held` µs types: once, then 500 ms later, then 10.9 a second.
int typedwhileheld(long long held) {
  using qz::platform::Typematic;
  if (held < Typematic::firstrepeat) return 1;
  return 2 + static_cast<int>((held - Typematic::firstrepeat) / Typematic::repeatevery);
}

// Where two traces part, the clock left out (what the game did, not when); empty when they
// are the same.
std::string parting(const std::string& a, const std::string& b) {
  const auto fa = qz::test::readtrace(a), fb = qz::test::readtrace(b);
  for (std::size_t i = 0; i < std::min(fa.size(), fb.size()); ++i)
    for (const auto& [k, v] : fa[i].fields) {
      if (k == "t" || !std::holds_alternative<double>(v.v)) continue;
      if (!fb[i].has(k) || fb[i][k] != v.num())
        return "frame " + std::to_string(i + 1) + ": " + k + " " + std::to_string(v.num()) +
               " against " + (fb[i].has(k) ? std::to_string(fb[i][k]) : "none");
    }
  if (fa.size() != fb.size())
    return std::to_string(fa.size()) + " frames against " + std::to_string(fb.size());
  return "";
}

SDL_Event padevent(Uint32 type, SDL_JoystickID which, int what, Sint16 value = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_CONTROLLERAXISMOTION) {
    e.caxis.which = which;
    e.caxis.axis = static_cast<Uint8>(what);
    e.caxis.value = value;
  } else if (type == SDL_CONTROLLERDEVICEREMOVED) {
    e.cdevice.which = which;
  } else {
    e.cbutton.which = which;
    e.cbutton.button = static_cast<Uint8>(what);
    e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  }
  return e;
}
SDL_Event down(int b, SDL_JoystickID pad = 7) { return padevent(SDL_CONTROLLERBUTTONDOWN, pad, b); }
SDL_Event up(int b, SDL_JoystickID pad = 7) { return padevent(SDL_CONTROLLERBUTTONUP, pad, b); }
SDL_Event axis(int a, double x) {
  return padevent(SDL_CONTROLLERAXISMOTION, 7, a, static_cast<Sint16>(x * 32767));
}

struct SdlCase {
  const char* what;
  std::vector<SDL_Event> events;  // at 0, 10 ms, 20 ms...
  std::string typed;              // by `until`
  qz::platform::Micros until = 400'000;  // before any repeat
};

void PrintTo(const SdlCase& c, std::ostream* os) { *os << c.what; }

class SdlEvents : public testing::TestWithParam<SdlCase> {};

// SDL's controller events, as its database names the buttons, type the game's keys.
TEST_P(SdlEvents, TypeTheKeysOfTheButtonsSDLNames) {
  qz::platform::Controllers pads;  // not opened: the events are made here
  qz::platform::Keyboard kb;
  qz::platform::Typematic tm;
  qz::platform::Micros t = 0;
  for (const auto& e : GetParam().events) pads.event(e, t += 10'000, {kb, tm, true});
  tm.repeat(GetParam().until, kb);
  std::string got;
  while (kb.waiting()) got += static_cast<char>(kb.get());
  EXPECT_EQ(got, GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SdlEvents,
    testing::Values(
        SdlCase{"faces",
                {down(SDL_CONTROLLER_BUTTON_A), down(SDL_CONTROLLER_BUTTON_B),
                 down(SDL_CONTROLLER_BUTTON_X), down(SDL_CONTROLLER_BUTTON_Y)},
                " azx"},
        SdlCase{"turns",
                {down(SDL_CONTROLLER_BUTTON_DPAD_LEFT), down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                 down(SDL_CONTROLLER_BUTTON_LEFTSHOULDER),
                 down(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)},
                ",.,."},
        SdlCase{"startandback",
                {down(SDL_CONTROLLER_BUTTON_START), down(SDL_CONTROLLER_BUTTON_BACK)}, "p\x1b"},
        SdlCase{"unused",
                {down(SDL_CONTROLLER_BUTTON_GUIDE), down(SDL_CONTROLLER_BUTTON_DPAD_UP),
                 down(SDL_CONTROLLER_BUTTON_DPAD_DOWN), down(SDL_CONTROLLER_BUTTON_LEFTSTICK),
                 axis(SDL_CONTROLLER_AXIS_LEFTY, 1.0), axis(SDL_CONTROLLER_AXIS_RIGHTX, 1.0),
                 axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0)},
                ""},
        SdlCase{"leftstick",
                {axis(SDL_CONTROLLER_AXIS_LEFTX, -0.39), axis(SDL_CONTROLLER_AXIS_LEFTX, -0.41),
                 axis(SDL_CONTROLLER_AXIS_LEFTX, -0.3), axis(SDL_CONTROLLER_AXIS_LEFTX, 0.0),
                 axis(SDL_CONTROLLER_AXIS_LEFTX, -1.0), axis(SDL_CONTROLLER_AXIS_LEFTX, 1.0)},
                ",,."},
        SdlCase{"twopads",
                {down(SDL_CONTROLLER_BUTTON_A, 1), down(SDL_CONTROLLER_BUTTON_A, 2),
                 up(SDL_CONTROLLER_BUTTON_A, 1), down(SDL_CONTROLLER_BUTTON_A, 1)},
                "   "},
        // A controller gone with a button held: its key repeats no more.
        SdlCase{"removedwhileheld",
                {down(SDL_CONTROLLER_BUTTON_B), padevent(SDL_CONTROLLERDEVICEREMOVED, 7, 0)},
                "a", 3'000'000}),
    [](const auto& info) { return std::string(info.param.what); });

// What a game played with virtual controllers alone left behind.
struct Played {
  qz::test::RunResult r;
  long long turnheld = 0, rightheld = 0;  // µs, as the player held them
  std::vector<long long> latencies;
  bool attached = false;
};

// A game played in the window with virtual controllers alone, in real time: Start, a held
// turn, the stick wobbling near its dead zone and pushed once, eight shots, a turn held as its
// controller goes, then two controllers at once, and Back.
Played playwithpads(const Scratch& s) {
  Env env({{"DISPLAY", xserver().display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
           {"SDL_AUDIODRIVER", "dummy"}, {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"},
           {"LSAN_OPTIONS", qz::test::leaksuppressions()}});
  std::atomic<bool> stop{false};
  long long turnheld = 0, rightheld = 0;  // µs, as the player held them
  std::vector<long long> latencies;
  bool attached = true;
  std::thread player([&] {
    while (!stop && !SDL_WasInit(SDL_INIT_GAMECONTROLLER)) sleepms(20);
    sleepms(500);  // the menu waits
    if (stop) return;
    auto tap = [](VirtualPad& p, SDL_GameControllerButton b, int gap) {
      p.button(b, true);
      sleepms(40);
      p.button(b, false);
      sleepms(gap);
    };
    auto hold = [](VirtualPad& p, SDL_GameControllerButton b, int ms) {
      p.button(b, true);
      const auto t0 = Steady::now();  // the game has it
      sleepms(ms);
      p.button(b, false);
      return micros(Steady::now()) - micros(t0);
    };
    {
      VirtualPad one;
      attached = attached && one.opened();
      tap(one, SDL_CONTROLLER_BUTTON_START, 600);  // the menu's "p": a game begins
      turnheld = hold(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1500);
      sleepms(300);
      // The stick at rest near its dead zone, wobbling, then pushed right and back.
      for (double x : {0.2, 0.35, 0.3, 0.38, 0.33, 0.39, 0.36, 0.1, -0.3, -0.38, -0.2, 0.0}) {
        one.stick(x);
        sleepms(80);
      }
      one.stick(0.9);
      sleepms(300);
      one.stick(0.0);
      sleepms(300);
      for (int i = 0; i < 8; ++i) tap(one, SDL_CONTROLLER_BUTTON_A, 160);  // fire
      // Held as the controller goes: the turn stops with it.
      one.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
      const auto t0 = Steady::now();
      sleepms(800);
      rightheld = micros(Steady::now()) - micros(t0);
      one.detach();
      latencies = one.latencies();
    }
    sleepms(1000);
    {
      VirtualPad two, three;
      attached = attached && two.opened() && three.opened();
      tap(two, SDL_CONTROLLER_BUTTON_X, 200);      // reverse
      tap(two, SDL_CONTROLLER_BUTTON_B, 200);      // thrust
      tap(three, SDL_CONTROLLER_BUTTON_A, 200);    // fire
      tap(three, SDL_CONTROLLER_BUTTON_BACK, 0);  // Escape: the game is over
    }
    sleepms(5500);  // the game over's whistle and rumble, then the menu waits
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    while (!stop && SDL_PushEvent(&quit) != 1) sleepms(20);
  });
  Played p;
  p.r = qz::test::run({"--seed", "138", "--trace", s.path("t.jsonl"), "--record",
                                s.path("rec.keys")});
  stop = true;
  player.join();
  p.turnheld = turnheld;
  p.rightheld = rightheld;
  p.latencies = latencies;
  p.attached = attached;
  return p;
}

TEST(Controllers, AGamePlayedWithControllersAloneReadsTheirKeysAndReplaysHeadless) {
  if (xserver().display().empty()) GTEST_SKIP() << xserver().why();
  Scratch s;
  // Seed 138: at this pace the ship mostly lives through the game, but it is played in real
  // time, and on a loaded machine a key may fall a frame or two later, a shot split another
  // bubble and a death throw waiting keys away. A death is the game's, not the controllers':
  // the game is played again, up to three times.
  Played p;
  std::vector<qz::test::Frame> frames;
  for (int game = 1;; ++game) {
    p = playwithpads(s);
    ASSERT_EQ(p.r.status, 0) << p.r.err;
    ASSERT_TRUE(p.attached) << "no virtual joystick: " << SDL_GetError();
    frames = qz::test::readtrace(s.path("t.jsonl"));
    ASSERT_FALSE(frames.empty()) << "Start never began a game";
    const bool died = std::any_of(frames.begin(), frames.end(),
                                  [](const qz::test::Frame& f) { return f["die"] != 0; });
    if (!died) break;
    ASSERT_LT(game, 3) << "the ship died in each of three games";
  }
  const long long turnheld = p.turnheld, rightheld = p.rightheld;
  std::vector<long long> latencies = p.latencies;
  const auto got = runs(frames);
  ASSERT_EQ(got.size(), 8u) << show(got);
  // The held turn, at the typematic's pace; the stick at rest typed nothing between it and
  // the stick's one push right (a push shorter than the first repeat).
  EXPECT_EQ(got[0].first, ',');
  EXPECT_NEAR(got[0].second, typedwhileheld(turnheld), 1) << show(got);
  EXPECT_EQ(got[1], std::make_pair(int{'.'}, 1)) << show(got);
  EXPECT_EQ(got[2], std::make_pair(int{' '}, 8)) << show(got);
  // The turn held as its controller went: nothing more once it had gone (a second of it would
  // have typed 11 more).
  EXPECT_EQ(got[3].first, '.');
  EXPECT_NEAR(got[3].second, typedwhileheld(rightheld), 1) << show(got);
  // Two controllers at once, each typing.
  EXPECT_EQ(got[4], std::make_pair(int{'z'}, 1)) << show(got);
  EXPECT_EQ(got[5], std::make_pair(int{'a'}, 1)) << show(got);
  EXPECT_EQ(got[6], std::make_pair(int{' '}, 1)) << show(got);
  EXPECT_EQ(got[7], std::make_pair(27, 1)) << show(got);  // Back: the game ends
  EXPECT_EQ(frames.back()["endofgame"], 1);
  // The repeats of the held turn came 1 / 10.9 s apart, read in frames of about 66 ms.
  std::vector<double> at;
  for (const auto& f : frames)
    if (f["k"] == ',') at.push_back(f["t"]);
  ASSERT_GE(at.size(), 4u);
  EXPECT_NEAR(at[1] - at[0], 500, 80);
  EXPECT_NEAR((at.back() - at[1]) / static_cast<double>(at.size() - 2), 91.7, 15);

  // The recording is the game: headless, with no controller, it plays the same.
  const auto again = qz::test::run({"--headless", "--keys", s.path("rec.keys"), "--trace",
                                    s.path("again.jsonl")});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(parting(s.path("t.jsonl"), s.path("again.jsonl")), "");

  // A figure, not a test: from a press to its key in the buffer.
  if (!latencies.empty()) {
    std::sort(latencies.begin(), latencies.end());
    std::printf("press to keyboard buffer: %zu presses, median %lld us, max %lld us\n",
                latencies.size(), latencies[latencies.size() / 2], latencies.back());
  }
}


// A joystick SDL has no mapping for is no game controller, until SDL_GAMECONTROLLERCONFIG
// describes it: then its buttons are named by the mapping (here its button 2 is the bottom face
// button, 0 the right one, 3 Start), and it plays.
TEST(Controllers, AJoystickSDLDoesNotKnowPlaysOnceSDLGameControllerConfigMapsIt) {
  if (xserver().display().empty()) GTEST_SKIP() << xserver().why();
  // Its name in SDL's database, from a joystick just like it.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
  const std::string guid = VirtualPad(true).guid();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  for (bool mapped : {false, true}) {
    Scratch s;
    Env env({{"DISPLAY", xserver().display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
             {"SDL_AUDIODRIVER", "dummy"}, {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"},
             {"SDL_GAMECONTROLLERCONFIG", mapped ? guid + ",Plain stick,a:b2,b:b0,start:b3," : ""},
             {"LSAN_OPTIONS", qz::test::leaksuppressions()}});
    bool opened = false;
    std::thread player([&] {
      while (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) sleepms(20);
      sleepms(300);
      {
        VirtualPad stick(true);
        opened = stick.opened(mapped ? 5000 : 1000);
        for (int b : {3, 2, 0}) {
          stick.button(static_cast<SDL_GameControllerButton>(b), true);
          sleepms(150);
          stick.button(static_cast<SDL_GameControllerButton>(b), false);
          sleepms(300);
        }
      }
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      while (SDL_PushEvent(&quit) != 1) sleepms(20);
    });
    const auto r = qz::test::run({"--seed", "138", "--trace", s.path("t.jsonl")});
    player.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(opened, mapped);
    std::string read;
    for (const auto& f : qz::test::readtrace(s.path("t.jsonl")))
      if (f["k"] != 0) read += static_cast<char>(f["k"]);
    EXPECT_EQ(read, mapped ? " a" : "") << (mapped ? "mapped" : "not mapped");
  }
}

// Figures, not tests (run with --gtest_also_run_disabled_tests): the processor time the window
// takes while the menu waits, with no controller and with one, and the time from a press to its
// key in the keyboard buffer while a game plays.
double cpuseconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(Controllers, DISABLED_MeasureTheWaitingMenuAndThePressToBufferTime) {
  if (xserver().display().empty()) GTEST_SKIP() << xserver().why();
  Env env({{"DISPLAY", xserver().display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
           {"SDL_AUDIODRIVER", "dummy"}, {"SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1"}});
  constexpr int stretch = 10'000;  // ms
  double idle = 0, withpad = 0;
  std::vector<long long> latencies;
  std::thread player([&] {
    while (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) sleepms(20);
    sleepms(1000);
    double c0 = cpuseconds();
    sleepms(stretch);
    idle = (cpuseconds() - c0) / (stretch / 1000.0) * 100;
    {
      VirtualPad pad;
      sleepms(500);
      c0 = cpuseconds();
      sleepms(stretch);
      withpad = (cpuseconds() - c0) / (stretch / 1000.0) * 100;
      pad.button(SDL_CONTROLLER_BUTTON_START, true);  // a game, shot after shot
      sleepms(50);
      pad.button(SDL_CONTROLLER_BUTTON_START, false);
      sleepms(500);
      for (int i = 0; i < 100; ++i) {
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        sleepms(30 + i % 7 * 11);
        pad.button(SDL_CONTROLLER_BUTTON_A, false);
        sleepms(50 + i % 5 * 13);
      }
      latencies = pad.latencies();
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    while (SDL_PushEvent(&quit) != 1) sleepms(20);
  });
  const auto r = qz::test::run({"--seed", "138"});
  player.join();
  ASSERT_EQ(r.status, 0) << r.err;
  std::printf("the menu waiting: %.2f %% of one core without a controller, %.2f %% with one\n",
              idle, withpad);
  ASSERT_FALSE(latencies.empty());
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies[static_cast<std::size_t>(q * static_cast<double>(latencies.size() - 1))];
  };
  std::printf("press to keyboard buffer, %zu presses: median %lld us, 90th %lld us, max %lld us\n",
              latencies.size(), at(0.5), at(0.9), latencies.back());
}

}  // namespace
