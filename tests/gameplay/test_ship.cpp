// The ship: its outline, thrust and its bonus, reverse, and the hyperspace jump.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "gameplay/fixture.h"
#include "platform/host.h"
#include "platform/services.h"
#include "ship/ship.h"
#include "support/harness.h"
#include "support/session.h"

using qz::test::litpixels;
using qz::test::toneswith;

TEST(Ship, CornersInEveryDirection) {
  struct Case {
    int p, c[6];
  };
  const Case cases[] = {
      {1, {-8, 10, 0, -10, 8, 10}},  {2, {-10, 0, 10, -10, 0, 10}},
      {3, {-10, -8, 10, 0, -10, 8}}, {4, {0, -10, 10, 10, -10, 0}},
      {5, {8, -10, 0, 10, -8, -10}}, {6, {10, 0, -10, 10, 0, -10}},
      {7, {10, 8, -10, 0, 10, -8}},  {8, {0, 10, -10, -10, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    qz::test::starttest();
    qz::x = 300;
    qz::y = 100;
    qz::p = static_cast<qz::Int>(c.p);
    qz::pos();
    const qz::Int got[6] = {qz::x1, qz::y1, qz::x2, qz::y2, qz::x3, qz::y3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], (i % 2 ? 100 : 300) + c.c[i]) << "value " << i;
  }
  // outside 1..8 the corners stay as they were
  qz::p = 0;
  qz::x = 10;
  qz::pos();
  EXPECT_EQ(qz::x1, 300);
  EXPECT_EQ(qz::y2, 90);
}

TEST(Ship, DrawColoursAndEraseLeavesNothing) {
  struct Case {
    int invis, shieldon, shields, hull, ring;
  };
  for (Case c : {Case{0, 0, 0, 15, 0}, Case{5, 0, 0, 7, 0}, Case{1, 0, 0, 7, 0},
                 Case{0, 1, 500, 15, 9},
                 Case{0, 1, 19, 15, 6}, Case{3, 1, 20, 7, 9}}) {
    for (int p = 1; p <= 8; p++) {
      qz::test::starttest();
      qz::x = 10;  // at the left wrap bound, so the tail reaches x 0
      qz::y = 450;
      qz::p = static_cast<qz::Int>(p);
      qz::invis = static_cast<qz::Int>(c.invis);
      qz::shieldon = static_cast<qz::Int>(c.shieldon);
      qz::shields = static_cast<qz::Int>(c.shields);
      qz::pos();
      qz::draw();
      EXPECT_EQ(qz::host::pixel(qz::x1, qz::y1), c.hull);
      EXPECT_EQ(qz::host::pixel(qz::x2, qz::y2), c.hull);
      EXPECT_EQ(qz::host::pixel(qz::x3, qz::y3), c.hull);
      // and each of the three sides along its length: a hull pixel beside its middle
      const int xs[] = {qz::x1, qz::x2, qz::x3, qz::x1}, ys[] = {qz::y1, qz::y2, qz::y3, qz::y1};
      for (int side = 0; side < 3; side++) {
        const int mx = (xs[side] + xs[side + 1]) / 2, my = (ys[side] + ys[side + 1]) / 2;
        bool lit = false;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) lit |= qz::host::pixel(mx + dx, my + dy) == c.hull;
        EXPECT_TRUE(lit) << "p " << p << " side " << side;
      }
      EXPECT_EQ(qz::host::pixel(qz::x, qz::y - 12), c.ring);
      qz::draw2();
      EXPECT_EQ(litpixels(), 0) << "p " << p;
    }
  }
}

TEST(Thrust, StepsFlameAndBuzz) {
  struct Case {
    int p, dx, dy;
  };
  for (Case c : {Case{1, 0, -2}, Case{2, 2, -2}, Case{3, 2, 0}, Case{4, 2, 2}, Case{5, 0, 2},
                 Case{6, -2, 2}, Case{7, -2, 0}, Case{8, -2, -2}, Case{9, 0, 0}}) {
    SCOPED_TRACE(c.p);
    qz::test::starttest();
    qz::x = 200;
    qz::y = 200;
    qz::p = static_cast<qz::Int>(c.p);
    qz::pos();
    qz::xx = 3;
    qz::yy = -3;
    qz::thrust();
    EXPECT_EQ(qz::xx, 3 + c.dx);
    EXPECT_EQ(qz::yy, -3 + c.dy);
    if (c.p <= 8) {
      EXPECT_EQ(qz::host::pixel(qz::x1, qz::y1), 12);  // the red thrust flame
    }
    qz::reverse();
    EXPECT_EQ(qz::xx, 3);
    EXPECT_EQ(qz::yy, -3);
    // 50 Hz for 30 ms, then 55 Hz for 30 ms
    using T = std::vector<std::pair<double, int>>;
    EXPECT_EQ(qz::test::timeline(), (T{{0, 50}, {30, 0}, {30, 55}, {60, 0}}));
    if (c.p <= 8) {
      EXPECT_EQ(qz::host::pixel(qz::x1, qz::y1), 9);  // the reverse flame, drawn last
    }
  }
}

TEST(Thrust, BonusOfThreeLivesOncePerLevel) {
  struct Push {
    int p;
    bool reverse;
    int times;
  };
  struct Case {
    const char* what;
    int xx, yy;
    std::vector<Push> pushes;
    int lives;  // gained
  };
  const Case cases[] = {
      {"down-right from rest, 25 times", 0, 0, {{4, false, 25}}, 3},
      {"sum of 100 again in the same level", 0, 0, {{4, false, 25}, {4, false, 1}, {8, false, 1}}, 3},
      {"a reverse to 100 gives nothing", 0, 0, {{8, true, 25}}, 0},
      {"then a thrust that keeps the sum", 0, 0, {{8, true, 25}, {2, false, 1}}, 3},
      {"past 100 without touching it", 1, 0, {{4, false, 30}}, 0},
      // the test is on the 16-bit sum: -32768 + -32668 wraps round to 100
      {"the 16-bit sum", -32768, -32666, {{1, false, 1}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::starttest();
    qz::soundon = 0;
    qz::man = 10;
    qz::xx = static_cast<qz::Int>(c.xx);
    qz::yy = static_cast<qz::Int>(c.yy);
    for (const Push& push : c.pushes) {
      qz::p = static_cast<qz::Int>(push.p);
      for (int i = 0; i < push.times; i++) push.reverse ? qz::reverse() : qz::thrust();
    }
    EXPECT_EQ(qz::man, 10 + c.lives);
    EXPECT_EQ(qz::warptoggle, c.lives ? 1 : 0);
  }

  // the next level's set-up makes the bonus available again
  qz::test::starttest();
  qz::soundon = 0;
  qz::xx = 48;
  qz::yy = 50;
  qz::p = 3;
  qz::thrust();
  EXPECT_EQ(qz::warptoggle, 1);
  qz::initfield();
  const qz::Int man = qz::man;
  qz::xx = 48;
  qz::yy = 50;
  qz::p = 3;
  qz::thrust();
  EXPECT_EQ(qz::man, man + 3);
}

namespace {
// the jump's target for the generator as it stands, found by drawing the same two numbers
void target(std::uint32_t seed, int& h1, int& h2) {
  qz::srand(seed);
  h1 = qz::random(520) + 20;
  h2 = qz::random(420) + 20;
  qz::srand(seed);
}
}  // namespace

TEST(Hyper, StepsRoundTowardZeroAndTheShipStopsOneStepShort) {
  struct Case {
    int dx, dy;      // target minus start
    int sx, sy;      // the step per pass
  };
  for (Case c : {Case{59, -59, 1, -1}, Case{-61, 300, -2, 10}, Case{29, -29, 0, 0},
                 Case{30, -30, 1, -1}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    qz::test::starttest();
    int h1 = 0, h2 = 0;
    target(77, h1, h2);
    const int x0 = h1 - c.dx, y0 = h2 - c.dy;
    qz::x = static_cast<qz::Int>(x0);
    qz::y = static_cast<qz::Int>(y0);
    qz::xx = 4;
    qz::yy = -6;
    qz::p = 2;
    qz::pos();
    qz::draw();  // as the frame loop has it on the screen
    qz::hyper();
    for (int i = 0; i < 30; i++) {
      EXPECT_EQ(qz::h3[i], x0 + i * c.sx) << i;
      EXPECT_EQ(qz::h4[i], y0 + i * c.sy) << i;
    }
    EXPECT_EQ(qz::x, x0 + 29 * c.sx);
    EXPECT_EQ(qz::y, y0 + 29 * c.sy);
    EXPECT_EQ(qz::x2, qz::x + 10);  // corners computed for the place it stands
    EXPECT_EQ(qz::xx, 0);
    EXPECT_EQ(qz::yy, 0);
    EXPECT_EQ(qz::d, 30);
    EXPECT_EQ(litpixels(), 0) << "the whole trail is wiped";
    // 30 rising and 30 falling tones; the first asks for 0 Hz, which sounds nothing
    std::vector<std::pair<double, int>> heard, want;
    for (const auto& t : qz::host::tones())
      if (t.hz != 0) heard.emplace_back(t.t, t.hz);
    for (int i = 1; i < 30; i++) want.emplace_back(5 * i, i * 100);  // each for 5 ms
    for (int i = 0; i < 30; i++) want.emplace_back(150 + 5 * i, 4000 - i * 100);
    EXPECT_EQ(heard, want);
    EXPECT_DOUBLE_EQ(qz::host::clockms(), 300);
    EXPECT_EQ(qz::host::tones().back().hz, 0);
  }
}

// At each wait of the jump out the trail holds one ship more: the one drawn where the last step
// took it.
TEST(Hyper, TheTrailGrowsAShipAtEachWait) {
  qz::test::starttest();
  int h1 = 0, h2 = 0;
  target(77, h1, h2);
  const int x0 = h1 + 61, y0 = h2 - 300;  // steps of -2 and 10
  qz::x = static_cast<qz::Int>(x0);
  qz::y = static_cast<qz::Int>(y0);
  qz::p = 2;
  qz::pos();
  qz::draw();
  const auto& stills = qz::test::film();
  qz::hyper();
  ASSERT_EQ(stills.size(), 60u);
  for (int d : {1, 2, 15, 29}) {
    SCOPED_TRACE(d);
    qz::clrscr();
    for (int i = 0; i <= d; i++) {
      qz::x = static_cast<qz::Int>(x0 - 2 * i);
      qz::y = static_cast<qz::Int>(y0 + 10 * i);
      qz::pos();
      qz::draw();
    }
    const std::uint8_t* fb = qz::host::framebuffer();
    EXPECT_TRUE(std::equal(fb, fb + 640 * 480, stills[static_cast<size_t>(d)].pixels.begin()));
  }
}

TEST(Hyper, WaitsWithSoundOffAndDoesNothingWhenHit) {
  struct Case {
    int soundon, speeder, die;
    double ms;
    bool moved;
  };
  for (Case c : {Case{0, 100, 0, 150, true}, Case{0, 19, 0, 0, true}, Case{1, 100, 0, 300, true},
                 Case{1, 100, 1, 0, false}}) {
    qz::test::starttest();
    int h1 = 0, h2 = 0;
    target(5, h1, h2);
    qz::x = static_cast<qz::Int>(h1 > 300 ? h1 - 200 : h1 + 200);
    qz::y = 200;
    const qz::Int x0 = qz::x;
    qz::soundon = static_cast<qz::Int>(c.soundon);
    qz::speeder = static_cast<qz::Int>(c.speeder);
    qz::die = static_cast<qz::Int>(c.die);
    qz::hyper();
    EXPECT_DOUBLE_EQ(qz::host::clockms(), c.ms);
    EXPECT_EQ(qz::x != x0, c.moved);
    if (!c.moved) {
      const qz::Int next = qz::rand();
      qz::srand(5);
      EXPECT_EQ(next, qz::rand()) << "no number drawn";
    }
  }
}
