// The magic bubble: its lifetime, drift and wrap, pulse, touch box, expiry, and the gift a touch
// gives.
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/host.h"
#include "platform/services.h"
#include "support/harness.h"
#include "visitors/visit.h"

using qz::test::corner;
using qz::test::pitches;
using qz::test::pixelsof;
using qz::test::quietfield;

namespace {
// A magic bubble already placed at (ca, cb), standing still, with a long life ahead.
void crystalat(int ca, int cb) {
  qz::cryisalive = 1;
  qz::cryfirst = 1;
  qz::crylast = 1000;
  qz::cra = static_cast<qz::Int>(ca);
  qz::crb = static_cast<qz::Int>(cb);
  qz::craa = 0;
  qz::crbb = 0;
}

int callsuntilgone() {
  int calls = 0;
  while (qz::cryisalive == 1 && calls < 100000) {
    qz::crysalive();
    calls++;
  }
  return calls;
}
}  // namespace

// 5 x speeder - 25 x level calls, one more for the call that places it; below 0 it is gone in
// its first call. It leaves the screen black and chimes as it goes.
TEST(Magic, LivesByTheSpeedAndTheLevel) {
  struct Case {
    int speeder, level, calls;
  };
  for (Case c : {Case{0, 1, 1}, Case{0, 9, 1}, Case{100, 1, 476}, Case{100, 19, 26},
                 Case{100, 20, 1}, Case{100, 21, 1}, Case{999, 1, 4971}}) {
    SCOPED_TRACE(testing::Message() << "speeder " << c.speeder << " level " << c.level);
    quietfield();
    qz::speeder = static_cast<qz::Int>(c.speeder);
    qz::level = static_cast<qz::Int>(c.level);
    qz::cryisalive = 1;
    EXPECT_EQ(callsuntilgone(), c.calls);
    EXPECT_EQ(qz::cryfirst, 0);
    EXPECT_EQ(qz::cryok, 0);
    EXPECT_EQ(pixelsof(-1), 0);
    // 700 Hz for 200 ms, 200 Hz for 100 ms, 500 Hz for 150 ms
    using T = std::vector<std::pair<double, int>>;
    EXPECT_EQ(qz::test::timeline(), (T{{0, 700}, {200, 200}, {300, 500}, {450, 0}}));
  }
}

TEST(Magic, PlacedOnTheFieldWithASmallDrift) {
  for (std::uint32_t seed = 1; seed <= 300; seed++) {
    SCOPED_TRACE(seed);
    quietfield();
    qz::srand(seed);
    qz::speeder = 100;
    qz::cryisalive = 1;
    // placed at random(450) + 5 by random(300) + 5; a quarter random(4) + 1 gives the signs of
    // the drift, random(10) on each axis; then it moves once, or wraps to an edge line
    const std::vector<int> r = qz::test::draws(seed, 5);
    const int quarter = qz::test::scaled(r[2], 4) + 1;
    const int sx = quarter == 2 || quarter == 4 ? 1 : -1;
    const int sy = quarter == 2 || quarter == 3 ? 1 : -1;
    const int driftx = sx * qz::test::scaled(r[3], 10), drifty = sy * qz::test::scaled(r[4], 10);
    int ca = qz::test::scaled(r[0], 450) + 5 + driftx;
    int cb = qz::test::scaled(r[1], 300) + 5 + drifty;
    if (ca < 5) ca = 540;
    if (cb < 5) cb = 450;
    qz::crysalive();
    ASSERT_EQ(qz::craa, driftx);
    ASSERT_EQ(qz::crbb, drifty);
    ASSERT_EQ(qz::cra, ca);
    ASSERT_EQ(qz::crb, cb);
  }
}

// As it goes, it wipes the rings of radius 0 to 6 it may have left, and nothing further out.
TEST(Magic, WipeReachesRadiusSixAlone) {
  quietfield();
  crystalat(200, 200);
  qz::crylast = 0;
  qz::setlinestyle(0, 0, 1);
  qz::setcolor(3);
  qz::circle(200, 200, 6);
  qz::line(207, 200, 207, 200);  // on the ring of radius 7
  qz::line(200, 193, 200, 193);
  qz::crysalive();
  EXPECT_EQ(qz::cryisalive, 0);
  EXPECT_EQ(qz::host::pixel(207, 200), 3);
  EXPECT_EQ(qz::host::pixel(200, 193), 3);
  EXPECT_EQ(pixelsof(-1), 2);
}

// It wraps within 5..540 and 5..450, without carrying the overshoot.
TEST(Magic, WrapsAtTheFieldsEdges) {
  struct Case {
    bool vertical;
    int from, step, to;
  };
  const Case cases[] = {
      {false, 8, -5, 540}, {false, 536, 5, 5}, {false, 540, 0, 540}, {false, 10, -5, 5},
      {false, 530, 9, 539}, {false, 5, -9, 540}, {true, 8, -5, 450},  {true, 446, 5, 5},
      {true, 450, 0, 450},  {true, 10, -5, 5},   {true, 445, 4, 449}, {true, 5, -9, 450},
      {false, 9, -5, 540},  {true, 9, -5, 450},  {true, 445, 6, 5},   // one pixel past the lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.vertical ? "y " : "x ") << c.from << " + " << c.step);
    quietfield();
    crystalat(200, 200);
    qz::Int& at = c.vertical ? qz::crb : qz::cra;
    qz::Int& step = c.vertical ? qz::crbb : qz::craa;
    at = static_cast<qz::Int>(c.from);
    step = static_cast<qz::Int>(c.step);
    qz::crysalive();
    EXPECT_EQ(at, c.to);
    EXPECT_EQ(c.vertical ? qz::cra : qz::crb, 200);
  }
}

// The radius runs 1..6..0 with a period of 12, and goes on from where the last magic bubble
// left it: with speeder 0 every call here is a new one.
TEST(Magic, PulsesFromWhereTheLastOneLeftOff) {
  quietfield();
  const int expected[] = {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3};
  for (int r : expected) {
    qz::cryisalive = 1;
    qz::crysalive();
    ASSERT_EQ(qz::cryisalive, 0);
    ASSERT_EQ(qz::crc, r);
    ASSERT_EQ(pixelsof(-1), 0) << "wiped at radius " << r;
  }
}

// It is drawn at its radius in a colour from 1 to 16 taken modulo 16, so now and then black.
TEST(Magic, TwinklesInEveryColour) {
  quietfield();
  crystalat(200, 200);
  qz::crc = 2;
  qz::crd = 1;
  bool seen[16] = {};
  const std::vector<int> r = qz::test::draws(1, 400);  // one draw a call: random(16) + 1
  for (int i = 0; i < 400; i++) {
    qz::crysalive();
    ASSERT_EQ(qz::host::pixel(200 + qz::crc, 200), (qz::test::scaled(r[i], 16) + 1) % 16) << i;
    int colour = -1;
    for (int yy = 190; yy <= 210 && colour < 0; yy++)
      for (int xx = 190; xx <= 210 && colour < 0; xx++)
        if (qz::host::pixel(xx, yy) != 0) colour = qz::host::pixel(xx, yy);
    if (colour < 0) colour = 0;
    seen[colour] = true;
    // the ring lies at its radius: the rightmost point of the circle
    if (colour != 0) {
      ASSERT_EQ(qz::host::pixel(200 + qz::crc, 200), colour) << "call " << i;
    }
  }
  for (int c = 0; c < 16; c++) EXPECT_TRUE(seen[c]) << "colour " << c;
}

// Any of the three corners strictly inside the 9 x 9 box around its centre touches it, whatever
// its radius.
TEST(Magic, TouchedInsideItsNineByNineBox) {
  struct Case {
    int dx, dy;
    bool touched;
  };
  const Case cases[] = {{0, 0, true},  {4, 4, true},   {-4, -4, true},  {4, -4, true},
                        {5, 0, false}, {-5, 0, false}, {0, 5, false},   {0, -5, false},
                        {5, 5, false}, {6, 0, false}};
  for (const Case& c : cases) {
    for (int which = 0; which < 3; which++) {
      SCOPED_TRACE(testing::Message() << "corner " << which << " at " << c.dx << "," << c.dy);
      quietfield();
      crystalat(200, 200);
      corner(which, 200 + c.dx, 200 + c.dy);
      qz::crysalive();
      EXPECT_EQ(qz::cryisalive, c.touched ? 0 : 1);
      EXPECT_EQ(qz::cryok, 0);
    }
  }
}

// Expiring and touched in the same call: it goes with its chime and gives nothing. So with
// speeder 0 it can never be caught, even by a ship sitting where it appears.
TEST(Magic, TouchInItsLastCallGivesNothing) {
  quietfield();
  qz::cryisalive = 1;
  qz::crysalive();  // where does the first one of this seed appear?
  const int ca = qz::cra;
  const int cb = qz::crb;

  quietfield();
  corner(1, ca, cb);
  qz::man = 5;
  qz::cryisalive = 1;
  qz::crysalive();
  ASSERT_EQ(qz::cra, ca);
  ASSERT_EQ(qz::crb, cb);
  EXPECT_EQ(qz::cryisalive, 0);
  EXPECT_EQ(qz::cryok, 0);
  EXPECT_EQ(qz::man, 5);
  EXPECT_EQ(qz::score, 0);
  EXPECT_EQ(qz::invis, 0);
  EXPECT_EQ(qz::shieldon, 0);
  EXPECT_EQ(qz::noaliensign, 0);
  EXPECT_EQ(pitches(), (std::vector<int>{700, 200, 500}));
}

// The gift drawn after the touch is one of seven, each with its own effect. The draws of a
// touch are the colour's random(16) and then the gift's random(7).
TEST(Magic, ATouchGivesTheGiftItDraws) {
  bool given[8] = {};
  for (std::uint32_t seed = 1; seed <= 60; seed++) {
    SCOPED_TRACE(seed);
    qz::srand(seed);
    qz::random(16);
    const int gift = qz::random(7) + 1;

    quietfield();
    qz::stat[0] = 20;
    qz::a[0] = 100;
    qz::b[0] = 100;
    qz::aa[0] = 3;
    qz::bb[0] = 4;
    qz::man = 5;
    qz::x = 300;
    qz::y = 300;
    crystalat(300, 300);
    corner(0, 300, 300);
    qz::srand(seed);
    qz::crysalive();
    ASSERT_EQ(qz::cryisalive, 0);

    const bool lives = qz::man == 10;
    const bool phasing = qz::invis == 1000 && qz::dietoggle == 1;
    const bool blown = qz::aa[0] != 3 || qz::bb[0] != 4;
    const bool stopped = qz::aa[0] == 0 && qz::bb[0] == 0;
    const bool points = qz::score == 1000;
    const bool shield = qz::shieldon == 1 && qz::shields == 1000;
    const bool sign = qz::noaliensign == 1 && qz::noalienval == 1000;
    const bool expected[8] = {false,  lives,  phasing && !blown, phasing && blown && !stopped,
                              stopped && !phasing, points, shield, sign};
    EXPECT_TRUE(expected[gift]) << "gift " << gift;
    EXPECT_EQ(lives + phasing + (blown && !phasing) + points + shield + sign, 1)
        << "exactly one gift, gift " << gift;
    given[gift] = true;
  }
  for (int i = 1; i <= 7; i++) EXPECT_TRUE(given[i]) << "gift " << i << " never drawn";
}
