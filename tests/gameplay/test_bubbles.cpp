// The bubble pass and a shot's hit: the wrap, the strict box tests against the ship, the shots
// and the alien, the shield's bounce, and the burst and split of a bubble.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "bubbles/bubbles.h"
#include "game/game_state.h"
#include "gameplay/fixture.h"
#include "platform/host.h"
#include "platform/services.h"
#include "ship/ship.h"
#include "support/harness.h"

using qz::test::emptyfield;
using qz::test::litfield;

namespace {
void bubble(int slot, int ax, int by, int r, int vx = 0, int vy = 0) {
  qz::a[slot] = static_cast<qz::Int>(ax);
  qz::b[slot] = static_cast<qz::Int>(by);
  qz::stat[slot] = static_cast<qz::Int>(r);
  qz::aa[slot] = static_cast<qz::Int>(vx);
  qz::bb[slot] = static_cast<qz::Int>(vy);
  qz::rockunt += 1;
}
void shot(int slot, int sx, int sy) {
  qz::n[slot] = static_cast<qz::Int>(sx);
  qz::m[slot] = static_cast<qz::Int>(sy);
  qz::fc[slot] = 20;
  qz::fircount += 1;
}
// a live alien whose shot box runs from its top edge ax1..ax2 and its top ay1 to its bottom ay3
void alienbox(int ax1, int ax2, int ay1, int ay3) {
  qz::livalien = 1;
  qz::alx1 = static_cast<qz::Int>(ax1);
  qz::alx2 = static_cast<qz::Int>(ax2);
  qz::aly1 = static_cast<qz::Int>(ay1);
  qz::aly3 = static_cast<qz::Int>(ay3);
}
// all three corners of the ship on one point, far from everything unless told
void corners(int cx, int cy) {
  qz::x1 = qz::x2 = qz::x3 = static_cast<qz::Int>(cx);
  qz::y1 = qz::y2 = qz::y3 = static_cast<qz::Int>(cy);
}
}  // namespace

TEST(Pass, BubblesWrapOntoTheOppositeEdgeLine) {
  struct Case {
    bool yaxis;
    int pos, vel, after;
  };
  for (Case c : {Case{false, 8, -5, 540}, Case{false, 537, 5, 5}, Case{false, 9, -4, 5},
                 Case{false, 535, 5, 540}, Case{false, 100, -99, 540}, Case{false, 500, 99, 5},
                 Case{true, 8, -5, 450}, Case{true, 447, 5, 5}, Case{true, 9, -4, 5},
                 Case{true, 445, 5, 450},
                 // one pixel past each edge line is past it
                 Case{false, 9, -5, 540}, Case{false, 536, 5, 5}, Case{true, 9, -5, 450},
                 Case{true, 446, 5, 5}}) {
    SCOPED_TRACE(testing::Message() << (c.yaxis ? "y " : "x ") << c.pos << " by " << c.vel);
    emptyfield();
    corners(600, 470);
    if (!c.yaxis) bubble(0, c.pos, 200, 20, c.vel, 0);
    if (c.yaxis) bubble(0, 200, c.pos, 20, 0, c.vel);
    qz::rock();
    EXPECT_EQ(c.yaxis ? qz::b[0] : qz::a[0], c.after);
    EXPECT_EQ(c.yaxis ? qz::a[0] : qz::b[0], 200);
  }
}

TEST(Pass, ShipCornerMustLieStrictlyInsideTheSquare) {
  struct Case {
    int cx, cy;
    int die;
  };
  // bubble of radius 40 at (200, 200), standing still
  for (Case c : {Case{240, 200, 0}, Case{239, 200, 1}, Case{160, 200, 0}, Case{161, 200, 1},
                 Case{200, 160, 0}, Case{200, 161, 1}, Case{200, 240, 0}, Case{200, 239, 1},
                 Case{239, 239, 1}, Case{161, 161, 1}, Case{240, 239, 0}}) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
    for (int which = 0; which < 3; which++) {  // any one corner alone will do
      emptyfield();
      bubble(0, 200, 200, 40);
      corners(600, 470);
      qz::Int* xs[] = {&qz::x1, &qz::x2, &qz::x3};
      qz::Int* ys[] = {&qz::y1, &qz::y2, &qz::y3};
      *xs[which] = static_cast<qz::Int>(c.cx);
      *ys[which] = static_cast<qz::Int>(c.cy);
      qz::rock();
      EXPECT_EQ(qz::die, c.die) << "corner " << which + 1;
    }
  }
  // a ship with its centre in the bubble and its corners outside it lives
  emptyfield();
  bubble(0, 200, 200, 10);
  qz::x = 200;
  qz::y = 200;
  qz::p = 1;
  qz::x1 = 192; qz::y1 = 210; qz::x2 = 200; qz::y2 = 190; qz::x3 = 208; qz::y3 = 210;
  qz::rock();
  EXPECT_EQ(qz::die, 0);
}

TEST(Pass, PhasingAndShieldProtect) {
  struct Case {
    int dietoggle, shieldon;
    int die;
    int shipx, shipy, bubx, buby;  // velocities after the pass
  };
  for (Case c : {Case{0, 0, 1, 0, 0, 7, -5}, Case{1, 0, 0, 0, 0, 7, -5},
                 Case{0, 1, 0, 7, -5, 0, 0}, Case{1, 1, 0, 0, 0, 7, -5}}) {
    emptyfield();
    bubble(0, 193, 205, 20, 7, -5);  // moves to (200, 200), over the ship
    qz::x = 200;
    qz::y = 200;
    qz::p = 1;
    qz::pos();
    qz::dietoggle = static_cast<qz::Int>(c.dietoggle);
    qz::shieldon = static_cast<qz::Int>(c.shieldon);
    qz::rock();
    EXPECT_EQ(qz::die, c.die);
    EXPECT_EQ(qz::xx, c.shipx);
    EXPECT_EQ(qz::yy, c.shipy);
    EXPECT_EQ(qz::aa[0], c.bubx);
    EXPECT_EQ(qz::bb[0], c.buby);
  }

  // two bubbles over a shielded ship both bounce, in slot order
  emptyfield();
  bubble(0, 200, 200, 20, 0, 0);
  bubble(1, 197, 196, 20, 3, 4);
  qz::x = 200;
  qz::y = 200;
  qz::p = 1;
  qz::pos();
  qz::shieldon = 1;
  qz::xx = -2;
  qz::yy = 6;
  qz::rock();
  EXPECT_EQ(qz::aa[0], -2);
  EXPECT_EQ(qz::bb[0], 6);
  EXPECT_EQ(qz::aa[1], 0);
  EXPECT_EQ(qz::bb[1], 0);
  EXPECT_EQ(qz::xx, 3);
  EXPECT_EQ(qz::yy, 4);
  EXPECT_EQ(qz::die, 0);

  // a bubble still on the ship in the next pass exchanges again
  emptyfield();
  bubble(0, 197, 200, 20, 3, 0);
  qz::x = 200;
  qz::y = 200;
  qz::p = 1;
  qz::pos();
  qz::shieldon = 1;
  qz::rock();
  EXPECT_EQ(qz::xx, 3);
  EXPECT_EQ(qz::aa[0], 0);
  qz::rock();
  EXPECT_EQ(qz::xx, 0);
  EXPECT_EQ(qz::aa[0], 3);
  EXPECT_EQ(qz::a[0], 200);
}

// Each bubble is erased at its old centre and drawn in colour col at its new one, past the
// field's edge and over the side panel too: nothing holds it to the field but the wrap.
TEST(Pass, EachBubbleMovesOnTheScreenInItsColour) {
  struct Case {
    int ax, by, r, vx, vy, col;
    int litx, lity;  // a point of the new circle
  };
  for (Case c : {Case{200, 200, 20, 10, 0, 14, 230, 200}, Case{300, 100, 10, -4, 6, 9, 286, 106},
                 Case{530, 300, 40, 5, 0, 14, 575, 300}, Case{100, 400, 40, 0, 0, 12, 140, 400}}) {
    SCOPED_TRACE(testing::Message() << c.ax << "," << c.by << " r " << c.r);
    emptyfield();
    corners(600, 470);
    qz::col = static_cast<qz::Int>(c.col);
    bubble(0, c.ax, c.by, c.r, c.vx, c.vy);
    qz::setlinestyle(0, 0, 1);
    qz::setcolor(qz::col);
    qz::circle(qz::a[0], qz::b[0], qz::stat[0]);  // as the last pass left it
    qz::rock();
    EXPECT_EQ(qz::host::pixel(c.litx, c.lity), c.col);
    // the whole picture is the new circle alone: no trail of the old one
    const int lit = litfield();
    qz::setcolor(0);
    qz::circle(qz::a[0], qz::b[0], qz::stat[0]);
    EXPECT_EQ(litfield(), 0) << lit << " lit in the field";
    if (c.litx >= 560) {
      EXPECT_EQ(qz::host::pixel(c.litx, c.lity), 0);
    }
    // the shared counters as the pass leaves them for its caller
    EXPECT_EQ(qz::d, 40);
    EXPECT_EQ(qz::f, 5);
  }
}

// Only the shot's head, the first of its two pixels, counts for a hit.
TEST(Pass, ShotsHeadPointAloneHits) {
  struct Case {
    int sx, sy, hit;
  };
  // bubble of radius 40 at (300, 300); the shot's tail is one pixel below its head
  for (Case c : {Case{300, 260, 0}, Case{300, 261, 1}, Case{300, 339, 1}, Case{300, 340, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
    emptyfield();
    corners(600, 470);
    bubble(0, 300, 300, 40);
    shot(0, c.sx, c.sy);
    qz::rock();
    EXPECT_EQ(qz::stat[0], c.hit ? 20 : 40);
  }
}

// A twin put into a later slot than its half is moved by the same pass; one put into an
// earlier slot waits for the next.
TEST(Pass, TwinInALaterSlotMovesInTheSamePass) {
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "earlier slot" : "later slot");
    emptyfield();
    corners(600, 470);
    if (!earlier) bubble(0, 450, 400, 10);
    bubble(1, 450, 300, 10);
    bubble(2, 100, 200, 40);
    shot(0, 100, 200);
    qz::rock();
    const int twin = earlier ? 0 : 3;
    ASSERT_EQ(qz::stat[twin], 20);
    EXPECT_EQ(qz::a[twin] - 100, earlier ? 0 : qz::aa[twin]);
    EXPECT_EQ(qz::b[twin] - 200, earlier ? 0 : qz::bb[twin]);
  }
}

TEST(Pass, ShotGoesToTheLowestSlotThenTheAlien) {
  struct Case {
    const char* what;
    std::vector<int> slots;  // bubbles holding the shot's point, radius 40 each
    bool alien;              // the shot also lies in the alien's box
    int hit;                 // the slot that splits, or -1
    int dedalien;
  };
  const Case cases[] = {
      {"two bubbles", {3, 6}, false, 3, 0},
      {"bubble before the alien", {0}, true, 0, 0},
      {"alien before a later bubble", {4}, true, -1, 1},
      {"alien alone", {}, true, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyfield();
    corners(600, 470);
    bubble(2, 450, 400, 10);  // somewhere else: the slot before the alien test
    for (int s : c.slots) bubble(s, 300, 300, 40);
    shot(1, 310, 290);
    if (c.alien) alienbox(300, 320, 280, 295);
    qz::rock();
    EXPECT_EQ(qz::fc[1], 0);
    EXPECT_EQ(qz::fircount, 0);
    EXPECT_EQ(qz::dedalien, c.dedalien);
    for (int s : c.slots) EXPECT_EQ(qz::stat[s], s == c.hit ? 20 : 40) << "slot " << s;
  }
}

TEST(Pass, AlienBoxEdgesMiss) {
  struct Case {
    int sx, sy, hit;
  };
  // the alien's top edge runs from x 100 to 120, its body from y 100 to 110
  for (Case c : {Case{96, 105, 0}, Case{97, 105, 1}, Case{123, 105, 1}, Case{124, 105, 0},
                 Case{110, 97, 0}, Case{110, 98, 1}, Case{110, 112, 1}, Case{110, 113, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
    emptyfield();
    corners(600, 470);
    bubble(0, 450, 400, 10);
    shot(2, c.sx, c.sy);
    alienbox(100, 120, 100, 110);
    qz::rock();
    EXPECT_EQ(qz::dedalien, c.hit);
    EXPECT_EQ(qz::fc[2], c.hit ? 0 : 20);
    EXPECT_EQ(qz::fircount, c.hit ? 0 : 1);
  }
  // no bubble on the field: the alien cannot be shot
  emptyfield();
  shot(2, 110, 105);
  alienbox(100, 120, 100, 110);
  qz::rock();
  EXPECT_EQ(qz::dedalien, 0);

  // the box's limits wrap at 16 bits: an alien at the top of the range cannot be hit
  struct Wrap {
    int ax1, ax2, ay1, ay3, sx, sy, hit;
  };
  for (Wrap c : {Wrap{32755, 32765, 100, 110, 32760, 105, 0},
                 Wrap{100, 120, -32766, -32756, 110, -32760, 0},
                 Wrap{32740, 32750, 100, 110, 32745, 105, 1}}) {
    SCOPED_TRACE(testing::Message() << c.ax1 << "," << c.ay1);
    emptyfield();
    corners(600, 470);
    bubble(0, 450, 400, 10);
    shot(2, c.sx, c.sy);
    alienbox(c.ax1, c.ax2, c.ay1, c.ay3);
    qz::rock();
    EXPECT_EQ(qz::dedalien, c.hit);
  }
}

TEST(Burst, SplitHalvesAndTheTwinTakesTheLowestFreeSlot) {
  struct Case {
    std::vector<int> live;  // other live slots
    int hit, r, twin;
    int points;
    std::uint32_t seed;
  };
  bool signs[2][2] = {};  // the twin's directions met: x or y, negative or not
  for (const Case& c : {Case{{0, 1, 3}, 2, 40, 4, 20, 1}, Case{{0, 3}, 2, 40, 1, 20, 2},
                        Case{{}, 0, 20, 1, 10, 3}, Case{{1, 2}, 5, 20, 0, 10, 4},
                        Case{{}, 0, 40, 1, 20, 5}, Case{{}, 0, 40, 1, 20, 6}}) {
    SCOPED_TRACE(testing::Message() << "hit " << c.hit << " radius " << c.r);
    emptyfield();
    // after the sparks' 36 draws and the crackle's 5: the twin's two signs and two speeds,
    // x negative when its draw is 1, y negative when its draw is 0
    const std::vector<int> r = qz::test::draws(c.seed, 45);
    int twinx = qz::test::scaled(r[43], 5) + 5, twiny = qz::test::scaled(r[44], 5) + 5;
    if (qz::test::scaled(r[41], 2) == 1) twinx = -twinx;
    if (qz::test::scaled(r[42], 2) == 0) twiny = -twiny;
    signs[0][twinx < 0] = signs[1][twiny < 0] = true;
    for (int s : c.live) bubble(s, 450, 50 + 40 * s, 10, 3, 3);
    bubble(c.hit, 100, 200, c.r, 6, -7);
    shot(3, 105, 195);
    qz::score = 1000;
    qz::cflag = 4.0f;
    qz::g = 99;
    qz::d = static_cast<qz::Int>(c.hit);
    qz::f = 3;
    const int before = qz::rockunt;
    qz::busted();
    const int half = c.r / 2;
    EXPECT_EQ(qz::score, 1000 + c.points);
    EXPECT_EQ(qz::cflag, 4.5f);
    EXPECT_EQ(qz::rockunt, before + 1);
    EXPECT_EQ(qz::fc[3], 0);
    EXPECT_EQ(qz::fircount, 0);
    // the kept half keeps its slot and velocity, moved left by its new radius
    EXPECT_EQ(qz::stat[c.hit], half);
    EXPECT_EQ(qz::a[c.hit], 100 - half);
    EXPECT_EQ(qz::b[c.hit], 200);
    EXPECT_EQ(qz::aa[c.hit], 6);
    EXPECT_EQ(qz::bb[c.hit], -7);
    // the twin at the old centre, 5..9 on each axis either way
    EXPECT_EQ(qz::stat[c.twin], half);
    EXPECT_EQ(qz::a[c.twin], 100);
    EXPECT_EQ(qz::b[c.twin], 200);
    EXPECT_EQ(qz::aa[c.twin], twinx);
    EXPECT_EQ(qz::bb[c.twin], twiny);
    for (int s : c.live) EXPECT_EQ(qz::stat[s], 10) << "slot " << s;
    // the counters the caller sees afterwards
    EXPECT_EQ(qz::f, 11);
    EXPECT_EQ(qz::g, half);
    EXPECT_EQ(qz::e, c.twin);
    // the screen holds the two halves and nothing more: sparks and rings are wiped
    EXPECT_EQ(qz::host::pixel(100, 200), 14);
    EXPECT_EQ(qz::host::pixel(100 + half, 200), 14);
    qz::setcolor(0);
    qz::circle(qz::a[c.hit], qz::b[c.hit], half);
    qz::circle(qz::a[c.twin], qz::b[c.twin], half);
    EXPECT_EQ(litfield(), 0);
  }
  EXPECT_TRUE(signs[0][0] && signs[0][1] && signs[1][0] && signs[1][1]) << "every direction met";
}

// Nine fragments draw their steps from the generator, four draws each: 1 or 2 pixels on x,
// then its sign (the first value negative), and the same for y. Fragment 0 stays at the centre,
// fragments 1 to 6 run out a step a round, 7 and 8 are never shown. At each wait of a spark the
// one just drawn is lit, a two-pixel diagonal dash, and at most the one before it besides.
TEST(Burst, SparksRunAlongTheirPathsPixelByPixel) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    emptyfield();
    corners(600, 470);
    bubble(0, 300, 200, 10);
    shot(0, 300, 200);
    qz::soundon = 0;
    qz::speeder = 75;  // a wait of 1 ms after each spark
    qz::setlinestyle(0, 0, 1);
    qz::setcolor(3);   // a ground that only the sparks' own wipes may touch
    for (int py = 150; py < 250; py++) {
      qz::line(250, static_cast<qz::Int>(py), 349, static_cast<qz::Int>(py));
    }
    qz::setcolor(14);
    qz::circle(300, 200, 10);
    const std::vector<int> r = qz::test::draws(seed, 36);
    int vx[9], vy[9];
    for (int e = 0; e < 9; e++) {
      vx[e] = qz::test::scaled(r[4 * e], 2) + 1;
      if (qz::test::scaled(r[4 * e + 1], 2) + 1 == 1) vx[e] = -vx[e];
      vy[e] = qz::test::scaled(r[4 * e + 2], 2) + 1;
      if (qz::test::scaled(r[4 * e + 3], 2) + 1 == 1) vy[e] = -vy[e];
    }
    const auto& stills = qz::test::film();
    qz::d = 0;
    qz::f = 0;
    qz::busted();
    for (int e = 0; e < 9; e++) {
      EXPECT_EQ(qz::srx[e], static_cast<float>(vx[e])) << e;
      EXPECT_EQ(qz::sry[e], static_cast<float>(vy[e])) << e;
    }
    ASSERT_EQ(stills.size(), 77u);
    auto at = [&](int e, int round, int axis) {  // where fragment e is drawn in a round
      const int v = axis == 0 ? vx[e] : vy[e];
      return (axis == 0 ? 300 : 200) + (e == 0 ? 0 : (round + 1) * v);
    };
    for (int round = 0; round < 11; round++) {
      for (int e = 0; e < 7; e++) {
        const auto& still = stills[static_cast<size_t>(round * 7 + e)];
        const int sx = at(e, round, 0), sy = at(e, round, 1);
        ASSERT_EQ(still.at(sx, sy), 14) << "round " << round << " spark " << e;
        ASSERT_EQ(still.at(sx + 1, sy + 1), 14) << "round " << round << " spark " << e;
        for (int py = 150; py < 250; py++)
          for (int px = 250; px < 350; px++) {
            if (still.at(px, py) != 14) continue;
            const bool mine = (px == sx || px == sx + 1) && py - sy == px - sx;
            const int bx = e >= 1 ? at(e - 1, round, 0) : -9, by = e >= 1 ? at(e - 1, round, 1) : -9;
            const bool before = (px == bx || px == bx + 1) && py - by == px - bx;
            ASSERT_TRUE(mine || before) << "round " << round << " spark " << e << ": " << px
                                        << "," << py << " lit";
          }
      }
    }
    // afterwards every dash is wiped to black, and the ground is untouched elsewhere; near the
    // centre the bubble's outline and the shot were wiped too
    std::set<std::pair<int, int>> dashes;
    for (int round = 0; round < 11; round++)
      for (int e = 0; e < 7; e++)
        for (int i = 0; i < 2; i++) dashes.insert({at(e, round, 0) + i, at(e, round, 1) + i});
    for (int py = 150; py < 250; py++)
      for (int px = 250; px < 350; px++) {
        const bool near = (px - 300) * (px - 300) + (py - 200) * (py - 200) <= 11 * 11;
        const int c = qz::host::pixel(px, py);
        if (dashes.count({px, py})) {
          ASSERT_EQ(c, 0) << px << "," << py;
        } else if (!near) {
          ASSERT_EQ(c, 3) << px << "," << py;
        }
      }
  }
}

TEST(Burst, SmallBubbleIsGone) {
  emptyfield();
  bubble(0, 100, 100, 20);
  bubble(1, 300, 300, 10, 4, 4);
  shot(0, 302, 298);
  qz::score = 15;
  qz::g = 99;
  qz::d = 1;
  qz::f = 0;
  const std::vector<int> r = qz::test::draws(1, 41);  // the sparks' 36, then the crackle's 5
  qz::busted();
  EXPECT_EQ(qz::score, 20);
  EXPECT_EQ(qz::stat[1], 0);
  EXPECT_EQ(qz::rockunt, 1);
  EXPECT_EQ(qz::f, 11);
  EXPECT_EQ(qz::e, 7);
  EXPECT_EQ(qz::g, 99);
  EXPECT_EQ(qz::fircount, 0);
  EXPECT_EQ(litfield(), 0) << "the bubble, the shot and the sparks are all erased";
  // the crackle: five tones of random(180) + 30 Hz, 1 ms each
  std::vector<std::pair<double, int>> crackle;
  for (int i = 0; i < 5; i++) {
    crackle.emplace_back(i, qz::test::scaled(r[36 + i], 180) + 30);
    crackle.emplace_back(i + 1, 0);
  }
  EXPECT_EQ(qz::test::timeline(), crackle);
}

TEST(Burst, SparksAndRingsWaitOnTheSpeedSetting) {
  struct Case {
    int speeder, soundon, r;
    double ms;
  };
  // 77 waits of speeder/75 ms for the sparks, then 10 or 5 ring waits of speeder/20 ms
  for (Case c : {Case{150, 0, 10, 154}, Case{150, 0, 40, 154 + 10 * 7},
                 Case{150, 0, 20, 154 + 5 * 7}, Case{74, 1, 40, 5 + 10 * 3}, Case{19, 0, 40, 0}}) {
    SCOPED_TRACE(testing::Message() << c.speeder << " r " << c.r);
    emptyfield();
    bubble(0, 300, 300, c.r);
    shot(0, 300, 300);
    qz::speeder = static_cast<qz::Int>(c.speeder);
    qz::soundon = static_cast<qz::Int>(c.soundon);
    qz::d = 0;
    qz::f = 0;
    qz::busted();
    EXPECT_DOUBLE_EQ(qz::host::clockms(), c.ms);
  }
}
