// The real window, on an X server of the test's own: it shows what the same game shows
// headless, scaled; it plays the same game; closing it, or a signal, ends the program with
// status 0; the window's own keys never reach the game; and without a display it says so.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/core/screen/screen.h"
#include "support/harness.h"
#include "sanitizer.h"
#include "xserver.h"

namespace {

using qz::test::Env;
using qz::test::Scratch;

constexpr int rootw = 1280, rooth = 1024;

qz::test::XServer& xserver() {
  static qz::test::XServer x(rootw, rooth);
  return x;
}

#define NEED_X()                                                      \
  do {                                                                \
    if (xserver().display().empty()) GTEST_SKIP() << xserver().why(); \
  } while (0)

std::vector<std::uint32_t> headlessscreen(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--headless"};
  all.insert(all.end(), args.begin(), args.end());
  const auto r = qz::test::run(all);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::uint32_t> rgb(qz::platform::screenw * qz::platform::screenh);
  const std::uint8_t* px = qz::host::framebuffer();
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = qz::platform::palette()[px[i] & 15];
  return rgb;
}

// Where on the X screen the picture stands at `scale`, every pixel a scale x scale square;
// nothing if it is nowhere (yet).
std::optional<std::pair<int, int>> find(const qz::test::Shot& shot,
                                        const std::vector<std::uint32_t>& want, int scale) {
  const int w = qz::platform::screenw * scale, h = qz::platform::screenh * scale;
  for (int oy = 0; oy + h <= shot.h; ++oy)
    for (int ox = 0; ox + w <= shot.w; ++ox) {
      bool same = true;
      for (int y = 0; y < h && same; y += 7)
        for (int x = 0; x < w && same; x += 5)
          same = shot.at(ox + x, oy + y) == want[(y / scale) * qz::platform::screenw + x / scale];
      if (!same) continue;
      for (int y = 0; y < h && same; ++y)
        for (int x = 0; x < w && same; ++x)
          same = shot.at(ox + x, oy + y) == want[(y / scale) * qz::platform::screenw + x / scale];
      if (same) return std::pair{ox, oy};
    }
  return std::nullopt;
}

// A trace with the clock taken out: what the game did, not when.
std::vector<std::map<std::string, std::string>> untimed(const std::string& path) {
  std::vector<std::map<std::string, std::string>> out;
  for (const auto& f : qz::test::readtrace(path)) {
    std::map<std::string, std::string> m;
    for (const auto& [k, v] : f.fields) {
      if (k == "t") continue;
      std::string s;
      if (k == "tones") {
        for (const auto& tone : v.list()) s += std::to_string(tone.nums()[1]) + " ";
      } else if (std::holds_alternative<double>(v.v)) {
        s = std::to_string(v.num());
      } else if (std::holds_alternative<std::string>(v.v)) {
        s = v.str();
      } else {
        for (const auto& e : v.list())
          s += (std::holds_alternative<double>(e.v) ? std::to_string(e.num()) : e.str()) + ",";
      }
      m[k] = s;
    }
    out.push_back(m);
  }
  return out;
}

std::map<std::string, std::string> windowenv() {
  return {{"DISPLAY", xserver().display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
          {"SDL_AUDIODRIVER", "dummy"}, {"LSAN_OPTIONS", qz::test::leaksuppressions()}};
}

// A game of 40 frames (turns, an arrow key, a shot, a thrust) that stops in a pause, where the
// window waits for the player's keys.
const char* pausedgame = "1 p\n5 .\n8 up\n10 space\n20 a\n30 ,\n40 p\n";

TEST(Window, ShowsWhatTheGameDrewScaledAndPlaysTheSameGame) {
  NEED_X();
  Scratch s;
  const std::string keys = s.write("game.keys", pausedgame);
  const auto want = headlessscreen({"--seed", "5", "--keys", keys, "--trace", s.path("h.jsonl")});

  qz::test::Child game({QZ_BINARY, "--seed", "5", "--keys", keys, "--scale", "2", "--trace",
                        s.path("w.jsonl"), "--record", s.path("w.keys")},
                       windowenv(), s.path("err.txt"));
  std::optional<std::pair<int, int>> at;
  for (int i = 0; i < 120 && !at && game.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (auto shot = qz::test::grab(xserver().display())) at = find(*shot, want, 2);
  }
  ASSERT_TRUE(at) << "the window never showed the paused game; stderr: "
                  << qz::test::readfile(s.path("err.txt"));
  // Centred on the screen, as the window was opened.
  EXPECT_EQ(at->first, (rootw - 1280) / 2);
  EXPECT_EQ(at->second, (rooth - 960) / 2);

  game.signal(SIGTERM);
  EXPECT_EQ(game.wait(10), 0);
  // The same game, frame for frame; and its recording plays it again headless.
  const auto played = untimed(s.path("w.jsonl"));
  EXPECT_EQ(played.size(), 39u);
  EXPECT_EQ(played, untimed(s.path("h.jsonl")));
  const auto r = qz::test::run({"--headless", "--keys", s.path("w.keys"), "--trace",
                                s.path("again.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(untimed(s.path("again.jsonl")), played);
}

struct Ending {
  const char* what;
  int signal;         // sent to the program, or 0
  Uint32 event;       // pushed into the window's own queue, or 0
  Uint8 windowevent;  // with SDL_WINDOWEVENT
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.what; }

class Closing : public testing::TestWithParam<Ending> {};

// The menu waits for a key; then the window is closed, or the program is told to stop. It ends
// at once with status 0, having written its trace.
TEST_P(Closing, EndsTheProgramAtOnceWithStatusZero) {
  NEED_X();
  Scratch s;
  const std::string keys = s.write("menu.keys", "# nothing: the menu waits\n");
  const Ending e = GetParam();
  if (e.signal) {
    qz::test::Child game({QZ_BINARY, "--keys", keys, "--trace", s.path("t.jsonl")}, windowenv(),
                         s.path("err.txt"));
    // Until the menu shows.
    bool shown = false;
    for (int i = 0; i < 120 && !shown && game.running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (auto shot = qz::test::grab(xserver().display()))
        for (auto p : shot->px) shown = shown || p != 0;
    }
    ASSERT_TRUE(shown) << qz::test::readfile(s.path("err.txt"));
    const auto sent = std::chrono::steady_clock::now();
    game.signal(e.signal);
    EXPECT_EQ(game.wait(10), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
  } else {
    Env env(windowenv());
    std::atomic<bool> stop{false};
    std::thread closer([&] {
      // Once the window is up, as the window manager would.
      while (!stop && !SDL_WasInit(SDL_INIT_VIDEO))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      SDL_Event ev{};
      ev.type = e.event;
      ev.window.event = e.windowevent;
      while (!stop && SDL_PushEvent(&ev) != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    const auto began = std::chrono::steady_clock::now();
    const auto r = qz::test::run({"--keys", keys, "--trace", s.path("t.jsonl")});
    stop = true;
    closer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  }
  EXPECT_TRUE(qz::test::exists(s.path("t.jsonl")));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Closing,
    testing::Values(Ending{"windowclosed", 0, SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE},
                    Ending{"lastwindowgone", 0, SDL_QUIT, 0},
                    Ending{"sigterm", SIGTERM, 0, 0}, Ending{"sigint", SIGINT, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// PrintScreen saves the screen and Alt+Enter switches to full screen; the paused game still
// waits, and reads the next key, "x", as the key that ends its pause.
TEST(Window, ItsOwnKeysNeverReachTheGame) {
  NEED_X();
  Scratch s;
  const std::string keys = s.write("pause.keys", "1 p\n3 p\n");
  Env env(windowenv());
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(s.path(""));
  std::atomic<bool> stop{false};
  std::thread player([&] {
    while (!stop && !SDL_WasInit(SDL_INIT_VIDEO))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // frame 3 has paused
    auto push = [&](Uint32 type, SDL_Scancode sc, Uint16 mod, const char* text = nullptr) {
      SDL_Event ev{};
      ev.type = type;
      if (text) {
        std::snprintf(ev.text.text, sizeof ev.text.text, "%s", text);
      } else {
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        ev.key.keysym.mod = mod;
        ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      }
      while (!stop && SDL_PushEvent(&ev) != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    push(SDL_KEYDOWN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE);
    push(SDL_KEYUP, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE);
    push(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    push(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
    push(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);  // and back again
    push(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
    push(SDL_KEYDOWN, SDL_SCANCODE_X, KMOD_NONE);
    push(SDL_TEXTINPUT, SDL_SCANCODE_UNKNOWN, KMOD_NONE, "x");
    push(SDL_KEYUP, SDL_SCANCODE_X, KMOD_NONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    push(SDL_QUIT, SDL_SCANCODE_UNKNOWN, KMOD_NONE);
  });
  const auto r = qz::test::run({"--seed", "3", "--keys", keys, "--record", s.path("rec.keys")});
  stop = true;
  player.join();
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("quazzles-001.png"), std::string::npos) << r.err;
  ASSERT_TRUE(qz::test::exists(s.path("quazzles-001.png")));
  EXPECT_EQ(qz::test::readfile(s.path("quazzles-001.png")).substr(1, 3), "PNG");
  // The keys the game read: the menu's p, the pause's p, and x to end the pause.
  const std::string read = qz::test::readfile(s.path("rec.keys"));
  EXPECT_NE(read.find("\n0+ p\n3 p\n3+ x\n"), std::string::npos) << read;
  EXPECT_EQ(read.find("enter"), std::string::npos) << read;
}

TEST(Window, WithoutADisplaySaysSoOnOneLineAndEndsWithStatusOne) {
  Scratch s;
  Env env({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  const auto r = qz::test::run({"--record", s.path("rec.keys"), "--trace", s.path("t.jsonl")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  // Nothing started, so nothing is left behind.
  EXPECT_FALSE(qz::test::exists(s.path("rec.keys")));
  EXPECT_FALSE(qz::test::exists(s.path("t.jsonl")));
}

}  // namespace
