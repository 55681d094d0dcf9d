// Alt+Enter under an X server with no window manager (a cabinet that runs X alone): the window
// gets a new surface, whatever its size becomes, and the whole picture is drawn on it again,
// the parts that the game has not changed as well (the side panel of a paused game). In full
// screen the picture stands whole on the display, though nobody there acts on SDL's request.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/screen/screen.h"
#include "platform/host.h"
#include "sanitizer.h"
#include "support/harness.h"
#include "xserver.h"

namespace {

using qz::test::Scratch;

// Whether the picture stands somewhere on the X screen at some whole scale.
bool shown(const qz::test::Shot& shot, const std::vector<std::uint32_t>& want) {
  const int w = qz::platform::screenw, h = qz::platform::screenh;
  for (int scale = 1; scale * w <= shot.w && scale * h <= shot.h; ++scale)
    for (int oy = 0; oy + h * scale <= shot.h; ++oy)
      for (int ox = 0; ox + w * scale <= shot.w; ++ox) {
        bool same = true;
        for (int y = 0; y < h * scale && same; ++y)
          for (int x = 0; x < w * scale && same; ++x)
            same = shot.at(ox + x, oy + y) == want[(y / scale) * w + x / scale];
        if (same) return true;
      }
  return false;
}

void key(const std::string& display, const std::string& keys) {
  ASSERT_EQ(std::system(("DISPLAY=" + display + " xdotool key " + keys).c_str()), 0);
}

struct Screen {
  int w, h;
  const char* scale;  // the window's, or "" for the largest that fits
  bool full = false;  // started with --fullscreen
};

void PrintTo(const Screen& s, std::ostream* os) {
  *os << s.w << "x" << s.h << (*s.scale ? " --scale " : "") << s.scale
      << (s.full ? " --fullscreen" : "");
}

class AltEnter : public testing::TestWithParam<Screen> {};

TEST_P(AltEnter, TwiceRedrawsTheWholePicture) {
  const Screen screen = GetParam();
  qz::test::XServer x(screen.w, screen.h);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Scratch s;
  const std::string keys = s.write("pause.keys", "1 p\n5 .\n8 up\n10 space\n20 a\n30 ,\n40 p\n");
  // The same game headless: the picture of its pause.
  ASSERT_EQ(qz::test::run({"--headless", "--seed", "5", "--keys", keys}).status, 0);
  std::vector<std::uint32_t> want(qz::platform::screenw * qz::platform::screenh);
  const std::uint8_t* px = qz::host::framebuffer();
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = qz::platform::palette()[px[i] & 15];

  std::vector<std::string> argv{QZ_BINARY, "--seed", "5", "--keys", keys};
  if (*screen.scale) argv.insert(argv.end(), {"--scale", screen.scale});
  if (screen.full) argv.emplace_back("--fullscreen");
  qz::test::Child game(argv,
                       {{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""},
                        {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"},
                        {"LSAN_OPTIONS", qz::test::leaksuppressions() + ":print_suppressions=0"}},
                       s.path("err.txt"));
  bool paused = false;
  for (int i = 0; i < 120 && !paused && game.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (auto shot = qz::test::grab(x.display())) paused = shown(*shot, want);
  }
  ASSERT_TRUE(paused) << qz::test::readfile(s.path("err.txt"));
  for (bool full : {!screen.full, screen.full}) {
    const char* state = full ? "full screen" : "the window";
    key(x.display(), "alt+Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto after = qz::test::grab(x.display());
    ASSERT_TRUE(after) << "the X screen could not be read";
    EXPECT_TRUE(shown(*after, want)) << "in " << state << " the whole paused game is not shown";
  }
  game.signal(SIGTERM);
  EXPECT_EQ(game.wait(10), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, AltEnter,
                         testing::Values(Screen{1280, 1024, ""}, Screen{1024, 768, ""},
                                         Screen{1280, 1024, "1"}, Screen{1024, 768, "", true}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" +
                                  std::to_string(info.param.h) +
                                  (*info.param.scale ? std::string("_scale") + info.param.scale
                                                     : std::string()) +
                                  (info.param.full ? "_fullscreen" : "");
                         });

}  // namespace
