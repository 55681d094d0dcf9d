// Stroked text: its size, where it stands, that the game's messages fit in the field, and the
// glyph tables behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/screen/font_data.h"
#include "platform/host.h"
#include "platform/core/screen/screen.h"
#include "platform/services.h"
#include "support/session.h"

namespace {

using qz::Int;
using qz::platform::screenh;
using qz::platform::screenw;
namespace fd = qz::platform::fontdata;

struct Box {
  int left = screenw, top = screenh, right = -1, bottom = -1;
};

Box ink() {
  Box b;
  const std::uint8_t* p = qz::platform::pixels();
  for (int y = 0; y < screenh; ++y)
    for (int x = 0; x < screenw; ++x)
      if (p[y * screenw + x]) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

Box draw(int x, int y, int size, const char* s) {
  qz::test::starttest();
  qz::setcolor(15);
  qz::settextstyle(1, 0, static_cast<Int>(size));
  qz::moveto(static_cast<Int>(x), static_cast<Int>(y));
  qz::outtext(s);
  return ink();
}

TEST(Text, CapitalsStandOnTheCurrentPositionAtTheirSize) {
  struct Case {
    int size, height;
  };
  for (const Case& c : std::vector<Case>{{3, 18}, {5, 30}}) {
    const Box b = draw(100, 200, c.size, "HEIGHT");
    EXPECT_EQ(b.top, 200) << c.size;
    EXPECT_EQ(b.bottom - b.top, c.height) << c.size;
    // The ink starts just right of the position, inside the first letter's bearing.
    EXPECT_GE(b.left, 100);
    EXPECT_LE(b.left, 100 + c.size);
  }
}

TEST(Text, TheGameMessagesFitInTheField) {
  struct Case {
    int x, y, size;
    const char* s;
  };
  const std::vector<Case> cases = {
      {150, 150, 3, "Warp To Next Level"}, {175, 150, 5, "GAME OVER"},  {175, 150, 5, "YOU  SUCK"},
      {175, 150, 5, "BAD LIFE?"},          {175, 150, 5, "YOU DIED!"},  {175, 150, 5, "HA HA HA!"},
      {175, 150, 5, "GET  LOST"},          {175, 150, 5, "DEAD AGAIN?"}, {175, 150, 5, "D E A T H !"},
      {175, 150, 5, " R. I. P."}};
  for (const Case& c : cases) {
    const Box b = draw(c.x, c.y, c.size, c.s);
    EXPECT_LT(b.right, 540) << c.s;
    EXPECT_GE(b.left, c.x) << c.s;
    EXPECT_GE(b.top, c.y) << c.s;
    EXPECT_LE(b.bottom, c.y + 8 * c.size) << c.s;  // the descenders stay close
    EXPECT_GT(b.right - b.left, 8 * c.size) << c.s;  // something was drawn, at full width
  }
}

TEST(Text, OuttextMovesThePositionToTheEndAndIsRecorded) {
  const std::vector<std::string> whole = {"Warp To Next Level", "D E A T H !", "ab.c"};
  for (int size : {3, 5}) {
    for (const std::string& s : whole) {
      SCOPED_TRACE(s);
      draw(20, 100, size, s.c_str());
      const std::vector<std::uint8_t> once(qz::platform::pixels(), qz::platform::pixels() + screenw * screenh);
      qz::test::starttest();
      qz::setcolor(15);
      qz::settextstyle(1, 0, static_cast<Int>(size));
      qz::moveto(20, 100);
      for (char ch : s) qz::outtext(std::string(1, ch).c_str());
      EXPECT_TRUE(std::equal(once.begin(), once.end(), qz::platform::pixels()));
      EXPECT_EQ(qz::platform::outtexts().size(), s.size());
      EXPECT_EQ(qz::platform::outtexts().front(), s.substr(0, 1));
    }
  }
  draw(0, 0, 3, "Warp To Next Level");
  EXPECT_EQ(qz::platform::outtexts(), std::vector<std::string>{"Warp To Next Level"});
  qz::platform::resetscreen();
  EXPECT_TRUE(qz::platform::outtexts().empty());
}

TEST(Text, ErasingInColourZeroLeavesNothing) {
  for (const char* s : {"GAME OVER", "Warp To Next Level", " R. I. P."}) {
    draw(-30, 460, 5, s);  // partly off screen at the bottom left
    qz::setcolor(0);
    qz::moveto(-30, 460);
    qz::outtext(s);
    EXPECT_EQ(ink().right, -1) << s;
  }
}

TEST(Text, GlyphTablesCoverPrintableAscii) {
  for (int c = 32; c <= 126; ++c) {
    SCOPED_TRACE(c);
    const fd::StrokeGlyph& g = fd::strokeglyphs[c - fd::firststroke];
    EXPECT_GT(g.right, g.left);
    EXPECT_EQ(g.count == 0, c == ' ');
    for (int i = 0; i < g.count; ++i) {
      const std::int8_t* v = fd::strokepoints[g.first + i];
      if (v[0] == fd::penup) continue;
      EXPECT_GE(v[0], g.left - 2);
      EXPECT_LE(v[0], g.right + 2);
      EXPECT_GE(v[1], fd::captop - 8);
      EXPECT_LE(v[1], fd::baseline + 10);
    }
    int lit = 0;
    for (int r = 0; r < 16; ++r) lit += __builtin_popcount(fd::consoleglyphs[c][r]);
    EXPECT_EQ(lit == 0, c == ' ');
  }
  // Looked up by code through the font's own table: 'A' has the shape of an A (a point at the
  // top, two legs and a bar), not whatever glyph sits at index 65 of the file.
  const std::uint8_t* a = fd::consoleglyphs['A'];
  const std::uint8_t* h = fd::consoleglyphs['H'];
  EXPECT_NE(std::vector<std::uint8_t>(a, a + 16), std::vector<std::uint8_t>(h, h + 16));
  EXPECT_EQ(__builtin_popcount(a[2]), 1);  // the apex
  EXPECT_EQ(fd::consoleglyphs['|'][8], fd::consoleglyphs['|'][5]);
}

}  // namespace
