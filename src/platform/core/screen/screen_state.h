// The screen's own state, shared by the drawing, stroked text, console and PNG code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/screen/screen.h"

namespace qz::platform::screenstate {

constexpr int cols = 80, rows = 30, cellw = 8, cellh = 16;

struct Screen {
  std::array<std::uint8_t, screenw * screenh> px{};
  std::uint64_t changes = 0;
  // drawing state
  std::uint8_t colour = 15;
  int thickness = 1;
  std::uint8_t fillcolour = 15;
  int textsize = 1;
  int curx = 0, cury = 0;
  // console
  std::array<char, cols * rows> cells{};
  int col = 1, row = 1;
  std::vector<std::string> texts;
  std::size_t textsforgotten = 0;  // strings drawn before texts[0]
};

// The one screen of the program.
inline Screen screen;

inline std::uint8_t* row(int y) { return screen.px.data() + y * screenw; }

// The drawing state of a freshly started graphics screen.
void resetdrawing();
// The console: every cell blank, cursor at (1, 1); the pixels are left alone.
void resetconsole();
// Pixel drawing used by the stroked text: a one pixel wide line in the current colour.
void thinline(int x1, int y1, int x2, int y2);

}  // namespace qz::platform::screenstate
