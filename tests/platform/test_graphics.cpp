// Lines, circles and polygon fill, pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/core/screen/screen.h"
#include "platform/services.h"
#include "support/session.h"

namespace {

using qz::Int;
using qz::platform::screenh;
using qz::platform::screenw;
using Points = std::set<std::pair<int, int>>;

void blank() { qz::test::starttest(); }

std::vector<std::uint8_t> snap() {
  const std::uint8_t* p = qz::platform::pixels();
  return {p, p + screenw * screenh};
}

std::uint8_t at(int x, int y) { return qz::platform::pixels()[y * screenw + x]; }

Points lit(int x0 = 0, int y0 = 0, int x1 = screenw - 1, int y1 = screenh - 1) {
  Points out;
  for (int y = std::max(0, y0); y <= std::min(screenh - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(screenw - 1, x1); ++x)
      if (at(x, y) != 0) out.insert({x, y});
  return out;
}

void thickness(int t) { qz::setlinestyle(0, 0, static_cast<Int>(t)); }

struct Seg {
  int x1, y1, x2, y2, t;
};

// Lines of every kind of slope, including ties of the rounding (4 by 1, 2 by 1), and thick ones.
const std::vector<Seg> segs = {
    {10, 10, 10, 10, 1},  {10, 10, 11, 10, 1},   {100, 50, 100, 51, 1}, {0, 0, 639, 479, 1},
    {5, 200, 605, 7, 1},  {300, 300, 304, 301, 1}, {20, 40, 22, 41, 1},  {50, 60, 53, 400, 1},
    {400, 30, 390, 420, 1}, {639, 0, 0, 479, 1},  {100, 100, 200, 100, 3}, {100, 100, 100, 200, 3},
    {60, 70, 130, 110, 3}, {200, 250, 190, 330, 3}, {10, 10, 30, 30, 3}};

TEST(Line, SetsBothEndPointsAndReversingChangesNothing) {
  for (const Seg& s : segs) {
    SCOPED_TRACE(testing::Message() << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2 << " t" << s.t);
    blank();
    qz::setcolor(14);
    thickness(s.t);
    qz::line(s.x1, s.y1, s.x2, s.y2);
    EXPECT_EQ(at(s.x1, s.y1), 14);
    EXPECT_EQ(at(s.x2, s.y2), 14);
    const auto forward = snap();
    blank();
    qz::setcolor(14);
    thickness(s.t);
    qz::line(s.x2, s.y2, s.x1, s.y1);
    EXPECT_TRUE(snap() == forward);
    // Erasing with the reversed line in colour 0 leaves nothing behind.
    blank();
    thickness(s.t);
    qz::setcolor(14);
    qz::line(s.x1, s.y1, s.x2, s.y2);
    qz::setcolor(0);
    qz::line(s.x2, s.y2, s.x1, s.y1);
    EXPECT_TRUE(lit().empty());
  }
}

TEST(Line, ThinLineHasOnePixelPerMajorStepAndThickHasThree) {
  struct Case {
    Seg s;
    int pixels, across;
  };
  const std::vector<Case> cases = {
      {{100, 50, 100, 51, 1}, 2, 1}, {{10, 10, 30, 17, 1}, 21, 1}, {{10, 10, 17, 30, 1}, 21, 1},
      {{10, 10, 30, 30, 1}, 21, 1},  {{10, 20, 30, 20, 3}, 63, 3}, {{40, 10, 40, 30, 3}, 63, 3},
      {{10, 10, 30, 17, 3}, 63, 3},  {{10, 10, 17, 30, 3}, 63, 3}, {{77, 77, 77, 77, 1}, 1, 1},
      // Thick lines along the edges lose their outer side and nothing wraps round.
      {{0, 10, 0, 30, 3}, 42, 2},    {{639, 10, 639, 30, 3}, 42, 2}, {{10, 479, 30, 479, 3}, 42, 2},
      {{10, 0, 30, 0, 3}, 42, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s.x1 << "," << c.s.y1 << " - " << c.s.x2 << "," << c.s.y2 << " t" << c.s.t);
    blank();
    qz::setcolor(2);
    thickness(c.s.t);
    qz::line(c.s.x1, c.s.y1, c.s.x2, c.s.y2);
    const Points p = lit();
    EXPECT_EQ(static_cast<int>(p.size()), c.pixels);
    // Every row (steep lines) or column (shallow lines) is one solid run of 1 or 3 pixels.
    const bool steep = std::abs(c.s.y2 - c.s.y1) > std::abs(c.s.x2 - c.s.x1);
    for (int a = std::min(steep ? c.s.y1 : c.s.x1, steep ? c.s.y2 : c.s.x2);
         a <= std::max(steep ? c.s.y1 : c.s.x1, steep ? c.s.y2 : c.s.x2); ++a) {
      std::vector<int> across;
      for (const auto& [x, y] : p)
        if ((steep ? y : x) == a) across.push_back(steep ? x : y);
      ASSERT_EQ(static_cast<int>(across.size()), c.across);
      EXPECT_EQ(across.back() - across.front(), c.across - 1);
    }
  }
}

TEST(Line, ColourIsTakenModulo16) {
  const std::vector<std::pair<int, int>> cases = {{16, 0}, {17, 1}, {14, 14}, {31, 15}};
  for (const auto& [given, drawn] : cases) {
    blank();
    qz::setcolor(15);
    qz::line(5, 5, 5, 5);
    qz::setcolor(static_cast<Int>(given));
    qz::line(5, 5, 5, 5);
    EXPECT_EQ(at(5, 5), drawn) << given;
  }
}

// The pixels a line of integer multiples of one step would set, found by drawing each step
// in the middle of the screen (where nothing is clipped) and moving it back: a long line is
// exactly the union of its lattice steps.
Points bysteps(int px, int py, int vx, int vy, int j1, int j2, int t) {
  Points out;
  for (int j = j1; j < j2; ++j) {
    const long ax = px + static_cast<long>(j) * vx, ay = py + static_cast<long>(j) * vy;
    const long bx = ax + vx, by = ay + vy;
    // Only steps that come near the screen can set anything on it.
    if (std::max(ax, bx) < -2 || std::min(ax, bx) > screenw + 1 || std::max(ay, by) < -2 ||
        std::min(ay, by) > screenh + 1)
      continue;
    blank();
    qz::setcolor(9);
    thickness(t);
    const int ox = 320 - static_cast<int>(ax), oy = 240 - static_cast<int>(ay);
    qz::line(320, 240, static_cast<Int>(320 + vx), static_cast<Int>(240 + vy));
    for (const auto& [x, y] : lit(320 - std::abs(vx) - 2, 240 - std::abs(vy) - 2, 320 + std::abs(vx) + 2,
                                  240 + std::abs(vy) + 2)) {
      const int sx = x - ox, sy = y - oy;
      if (sx >= 0 && sx < screenw && sy >= 0 && sy < screenh) out.insert({sx, sy});
    }
  }
  return out;
}

TEST(Line, FarOffScreenShowsExactlyItsOnScreenPart) {
  struct Case {
    int px, py, vx, vy, j1, j2, t;
  };
  const std::vector<Case> cases = {
      {300, 200, 97, 41, -340, 334, 1},   // from (-32680, -13740) to (32698, 13894)
      {300, 200, 96, 41, -340, 337, 1},   // even steps: some pixels round from a half
      {300, 200, 13, 96, -340, 338, 1},   // steep, both ends far above and below
      {300, 200, -41, 97, -335, 335, 1},  // steep the other way
      {10, 470, 7, -7, -4570, 4570, 1},  // the diagonal through a corner region
      {300, 200, 97, 41, -340, 334, 3},
      {300, 200, 13, 97, -335, 335, 3},
      {0, 0, 89, 0, -368, 368, 3},        // along the top edge: only the lower rows show
  };
  for (const Case& c : cases) {
    const int x1 = c.px + c.j1 * c.vx, y1 = c.py + c.j1 * c.vy;
    const int x2 = c.px + c.j2 * c.vx, y2 = c.py + c.j2 * c.vy;
    SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " - " << x2 << "," << y2 << " t" << c.t);
    ASSERT_GE(std::min({x1, y1, x2, y2}), -32768);
    ASSERT_LE(std::max({x1, y1, x2, y2}), 32767);
    const Points want = bysteps(c.px, c.py, c.vx, c.vy, c.j1, c.j2, c.t);
    blank();
    qz::setcolor(9);
    thickness(c.t);
    qz::line(static_cast<Int>(x1), static_cast<Int>(y1), static_cast<Int>(x2), static_cast<Int>(y2));
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(lit() == want);
  }
}

TEST(Line, ExtremeCoordinatesStayInBounds) {
  const std::vector<Seg> cases = {{-32768, -32768, 32767, 200, 1}, {-32768, -32768, 32767, 32767, 3},
                                  {32767, -32768, -32768, 32767, 3}, {-32768, 5, 32767, 5, 1},
                                  {-32768, -32768, -32768, -32768, 3}};
  for (const Seg& s : cases) {
    blank();
    qz::setcolor(12);
    thickness(s.t);
    qz::line(s.x1, s.y1, s.x2, s.y2);
    qz::setcolor(0);
    qz::line(s.x2, s.y2, s.x1, s.y1);
    EXPECT_TRUE(lit().empty()) << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2;
  }
  blank();
  qz::setcolor(12);
  thickness(1);
  qz::line(-32768, 5, 32767, 5);
  EXPECT_EQ(lit().size(), static_cast<std::size_t>(screenw));
}

TEST(Circle, RadiusZeroIsOnePointAndOutlinesAreSymmetric) {
  for (int t : {1, 3}) {
    blank();
    qz::setcolor(14);
    thickness(t);
    qz::circle(200, 100, 0);
    EXPECT_TRUE(lit() == Points({{200, 100}})) << "thickness " << t;
  }
  for (int t : {1, 3}) {
    for (int r : {1, 2, 5, 17, 40, 66}) {
      SCOPED_TRACE(testing::Message() << "r " << r << " t " << t);
      blank();
      qz::setcolor(14);
      thickness(t);
      qz::circle(320, 240, static_cast<Int>(r));
      const Points p = lit();
      // Symmetric under both mirrors and the diagonal.
      for (const auto& [x, y] : p) {
        const int dx = x - 320, dy = y - 240;
        ASSERT_TRUE(p.count({320 - dx, 240 + dy}) && p.count({320 + dx, 240 - dy}) &&
                    p.count({320 + dy, 240 + dx}));
      }
      // The four points on the axes lie at exactly the radius.
      EXPECT_TRUE(p.count({320 + r, 240}) && p.count({320, 240 - r}));
      // Thin: every point lies within half a pixel of the circle.
      if (t == 1)
        for (const auto& [x, y] : p) {
          const double d = std::hypot(x - 320, y - 240);
          ASSERT_LE(std::abs(d - r), 0.5 + 1e-9) << x << "," << y;
        }
      // Thick: the top of the circle is three pixels deep, the side three pixels wide.
      if (t == 3) {
        EXPECT_TRUE(p.count({320, 240 - r - 1}) && p.count({320, 240 - r + 1}));
        EXPECT_TRUE(p.count({320 + r + 1, 240}) && p.count({320 + r - 1, 240}));
        EXPECT_FALSE(p.count({320, 240 - r - 2}));
        EXPECT_FALSE(p.count({320 + r + 2, 240}));
      }
      qz::setcolor(0);
      qz::circle(320, 240, static_cast<Int>(r));
      EXPECT_TRUE(lit().empty());
    }
  }
}

TEST(Circle, ClippedCircleShowsExactlyItsOnScreenPart) {
  struct Case {
    int cx, cy, r, t;
  };
  const std::vector<Case> cases = {{10, 10, 60, 1},   {630, 470, 60, 1}, {-50, 240, 66, 1},
                                   {320, 500, 30, 3}, {0, 0, 40, 3},     {700, -20, 66, 3},
                                   {-1, 240, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " r " << c.r << " t " << c.t);
    blank();
    qz::setcolor(3);
    thickness(c.t);
    qz::circle(320, 240, static_cast<Int>(c.r));
    Points want;
    for (const auto& [x, y] : lit()) {
      const int sx = x - 320 + c.cx, sy = y - 240 + c.cy;
      if (sx >= 0 && sx < screenw && sy >= 0 && sy < screenh) want.insert({sx, sy});
    }
    blank();
    qz::setcolor(3);
    thickness(c.t);
    qz::circle(static_cast<Int>(c.cx), static_cast<Int>(c.cy), static_cast<Int>(c.r));
    EXPECT_TRUE(lit() == want);
  }
  // Centres and radii at the ends of the range draw without leaving the screen.
  blank();
  qz::setcolor(3);
  thickness(3);
  qz::circle(-32768, -32768, 32767);
  qz::circle(32767, 32767, 32767);
  qz::circle(320, 240, 32767);
  EXPECT_TRUE(lit().empty());
}

TEST(Fillpoly, FillsInsideAndOutlinesInTheCurrentColour) {
  // The game's own use: the screen-covering rectangle in colour 0 blanks everything.
  blank();
  qz::setcolor(15);
  thickness(1);
  for (int y = 0; y < screenh; y += 3) qz::line(0, static_cast<Int>(y), 639, static_cast<Int>(y));
  qz::setfillstyle(1, 0);
  qz::setcolor(0);
  const Int screenrect[] = {0, 0, 750, 0, 750, 750, 0, 750};
  qz::fillpoly(4, screenrect);
  EXPECT_TRUE(lit().empty());

  // A square: border in the line colour, inside in the fill colour, nothing outside.
  blank();
  qz::setfillstyle(1, 2);
  qz::setcolor(4);
  const Int square[] = {10, 10, 20, 10, 20, 20, 10, 20};
  qz::fillpoly(4, square);
  for (int y = 8; y <= 22; ++y)
    for (int x = 8; x <= 22; ++x) {
      const bool border = (x == 10 || x == 20 || y == 10 || y == 20) && x >= 10 && x <= 20 && y >= 10 && y <= 20;
      const bool inside = x > 10 && x < 20 && y > 10 && y < 20;
      EXPECT_EQ(at(x, y), border ? 4 : inside ? 2 : 0) << x << "," << y;
    }

  // A concave "U": the notch stays empty, both arms are filled.
  blank();
  qz::setfillstyle(1, 5);
  qz::setcolor(6);
  const Int u[] = {100, 100, 130, 100, 130, 160, 170, 160, 170, 100, 200, 100, 200, 200, 100, 200};
  qz::fillpoly(8, u);
  EXPECT_EQ(at(150, 120), 0);
  EXPECT_EQ(at(115, 120), 5);
  EXPECT_EQ(at(185, 120), 5);
  EXPECT_EQ(at(150, 180), 5);
  EXPECT_EQ(at(150, 160), 6);

  // A vertex half way down a side counts once: the row through it is filled across.
  blank();
  qz::setfillstyle(1, 5);
  qz::setcolor(6);
  const Int pent[] = {100, 100, 200, 100, 200, 200, 100, 200, 80, 150};
  qz::fillpoly(5, pent);
  for (int x = 81; x < 200; ++x) EXPECT_EQ(at(x, 150), 5) << x;
}

}  // namespace
