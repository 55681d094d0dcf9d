// The shield and the death sequence: the explosion, the ship's return, and the wait that lets
// the field run on, which a split cuts short.
#include <gtest/gtest.h>

#include "game/game_state.h"
#include "gameplay/fixture.h"
#include "platform/host.h"
#include "platform/core/runtime.h"
#include "platform/services.h"
#include "ship/ship.h"
#include "support/harness.h"
#include "support/session.h"

using qz::test::cells;
using qz::test::emptyfield;
using qz::test::litfield;
using qz::test::toneswith;

TEST(Death, ReturnsTheShipPhasingAndTakesALife) {
  emptyfield();
  qz::man = 5;
  qz::x = 400;
  qz::y = 300;
  qz::p = 4;
  qz::xx = 7;
  qz::yy = -3;
  qz::die = 1;
  qz::shieldon = 1;
  qz::shields = 600;
  qz::pos();
  qz::draw();  // on the screen with its ring, as the frame loop left it
  qz::host::typekeys({'a', ' ', 'x'});
  qz::dead();
  EXPECT_EQ(qz::man, 4);
  EXPECT_EQ(cells(78, 20, 2), "4 ");
  EXPECT_EQ(qz::x, 250);
  EXPECT_EQ(qz::y, 200);
  EXPECT_EQ(qz::xx, 0);
  EXPECT_EQ(qz::yy, 0);
  EXPECT_EQ(qz::p, 1);
  EXPECT_EQ(qz::x2, 250);  // corners for the new place
  EXPECT_EQ(qz::y2, 190);
  EXPECT_EQ(qz::invis, 30);
  EXPECT_EQ(qz::dietoggle, 1);
  EXPECT_EQ(qz::shieldon, 0);
  EXPECT_EQ(qz::shields, 0);
  EXPECT_EQ(qz::die, 0);
  EXPECT_EQ(qz::idie, 0);
  EXPECT_EQ(qz::kbhit(), 0) << "keys pressed meanwhile are dropped";
  EXPECT_EQ(litfield(), 0) << "ship, ring and explosion all wiped; not drawn again yet";
  // a bang of 70 Hz for 5 ms with each ring of the disc
  std::vector<std::pair<double, int>> bangs;
  for (int i = 0; i < 20; i++) {
    bangs.emplace_back(5 * i, 70);
    bangs.emplace_back(5 * i + 5, 0);
  }
  EXPECT_EQ(qz::test::timeline(), bangs);
}

TEST(Death, WaitRunsFifteenFramesUnlessASplitCutsItShort) {
  struct Case {
    const char* what;
    int target;  // radius of the bubble under a standing shot, 0 for no shot
    int frames;  // bubble passes in the wait
  };
  const Case cases[] = {
      {"no hit", 0, 15},
      {"a large bubble split: twin of 20 ends it at once", 40, 1},
      {"a medium one split: twin of 10 leaves 11 to 14", 20, 5},
      {"a small one burst: g as it was", 10, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyfield();
    qz::man = 3;
    qz::x = 450;
    qz::y = 400;
    qz::p = 1;
    qz::pos();
    // a bubble that creeps one pixel a pass counts the wait's frames
    qz::a[0] = 100;
    qz::b[0] = 420;
    qz::aa[0] = 1;
    qz::stat[0] = 10;
    qz::rockunt = 1;
    if (c.target > 0) {
      qz::a[1] = 300;
      qz::b[1] = 100;
      qz::stat[1] = static_cast<qz::Int>(c.target);
      qz::rockunt += 1;
      qz::n[0] = 300;  // a shot standing still in it
      qz::m[0] = 100;
      qz::fc[0] = 40;
      qz::fircount = 1;
    }
    qz::die = 1;
    qz::dead();
    EXPECT_EQ(qz::a[0] - 100, c.frames);
    EXPECT_EQ(qz::man, 2);
    EXPECT_EQ(qz::fircount, 0);
  }
}

TEST(Death, AlienPushedOffToTheRightEndsTheWait) {
  struct Case {
    const char* what;
    int alx1, alieny;
    int frames;
  };
  const Case cases[] = {
      {"right of 530 after the fourth push", 480, 500, 4},
      {"still left of it after fifteen", 300, 500, 15},
      {"530 itself is not right of it", 470, 500, 5},
      {"its time runs out: the warp leaves g at 20", 300, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyfield();
    qz::a[0] = 100;  // the creeping bubble that counts the frames
    qz::b[0] = 420;
    qz::aa[0] = 1;
    qz::stat[0] = 10;
    qz::rockunt = 1;
    qz::man = 3;
    qz::livalien = 1;
    qz::dedalien = 1;  // a hit during the wait scores nothing
    qz::alx1 = static_cast<qz::Int>(c.alx1);
    qz::aly1 = 60;
    qz::alieny = c.alieny;
    qz::dead();
    EXPECT_EQ(qz::a[0] - 100, c.frames);
    EXPECT_EQ(qz::livalien, 0);
    EXPECT_EQ(qz::dedalien, 0);
    EXPECT_EQ(qz::idie, 0);
  }
}

// The disc at its full size, radius 0 to 19 all red, shown at the last bang.
TEST(Death, ExplosionIsARedDiscOverTheShip) {
  emptyfield();
  qz::man = 3;
  qz::x = 300;
  qz::y = 300;
  qz::p = 1;
  qz::pos();
  qz::draw();
  const auto& stills = qz::test::film();
  qz::dead();
  ASSERT_GE(stills.size(), 20u);
  const auto& full = stills[19];  // the wait of the twentieth bang
  for (int r = 0; r < 20; r++) {
    EXPECT_EQ(full.at(300 + r, 300), 12) << r;
    EXPECT_EQ(full.at(300, 300 - r), 12) << r;
  }
  EXPECT_EQ(full.at(320, 300), 0);
  EXPECT_EQ(stills[0].at(300, 300), 12) << "the first ring, a single point, red as well";
}

// Each step of the wait runs the shots before the magic bubble: as it chimes away in the first
// step, the shot is already one move further.
TEST(Death, EachStepMovesTheShotsBeforeTheMagicBubble) {
  emptyfield();
  qz::man = 3;
  qz::n[0] = 100;
  qz::m[0] = 300;
  qz::mm[0] = -15;
  qz::fc[0] = 40;
  qz::fircount = 1;
  qz::cryisalive = 1;
  qz::cryfirst = 1;
  qz::crylast = 0;  // its time is up in the first step
  qz::cra = 400;
  qz::crb = 100;
  const auto& stills = qz::test::film();
  qz::dead();
  const qz::test::Still* chime = nullptr;
  for (const auto& st : stills)
    if (!chime && st.ms > 100) chime = &st;  // past the explosion's 100 ms
  ASSERT_NE(chime, nullptr);
  EXPECT_EQ(chime->at(100, 285), 13) << "the shot moved";
  EXPECT_EQ(chime->at(100, 300), 0);
}

// The field runs on while the ship waits at its rebirth point, heading up at (250, 200): a
// magic bubble there is caught by its nose, and an alien pushed over it rams it, which costs
// no second life.
TEST(Death, TheWaitingShipCatchesTheMagicBubbleAndTakesTheRam) {
  for (bool alien : {false, true}) {
    SCOPED_TRACE(alien ? "the alien" : "the magic bubble");
    emptyfield();
    qz::soundon = 0;
    qz::man = 5;
    qz::x = 400;
    qz::y = 300;
    if (alien) {
      qz::livalien = 1;
      qz::alieny = 500;
      qz::alx1 = 235;  // the first push puts its reference corner on the ship's centre
      qz::aly1 = 200;
    } else {
      qz::cryisalive = 1;
      qz::cryfirst = 1;
      qz::crylast = 1000;
      qz::cra = 250;  // on the nose at (250, 190)
      qz::crb = 190;
    }
    qz::die = 1;
    qz::dead();
    EXPECT_EQ(qz::man, 4);
    EXPECT_EQ(qz::die, 0);
    EXPECT_EQ(qz::idie, 0);
    if (alien) {
      EXPECT_EQ(qz::alx1, 235 + 15 * 15);
      EXPECT_EQ(qz::livalien, 0) << "warped out at the end";
    } else {
      EXPECT_EQ(qz::cryisalive, 0);
      EXPECT_EQ(qz::crylast, 999) << "caught in the first step, not run out";
    }
  }
}

// 40 rings of speeder/20 ms and 20 bangs of 5 ms; then each of the 15 steps of the wait lasts
// the base frame time, its own waits on top (a burst's crackle), and then speeder ms.
TEST(Death, ExplosionAndWaitFollowTheSpeedSetting) {
  struct Case {
    const char* what;
    int speeder, soundon, basems;
    bool burst;  // a shot bursts a small bubble in the first step: 5 ms of crackle
    double ms;
  };
  const Case cases[] = {
      {"speed 0", 0, 1, 66, false, 100 + 15 * 66},
      {"speed 100, silent", 100, 0, 66, false, 40 * 5 + 15 * (66 + 100)},
      {"speed 39", 39, 1, 66, false, 40 + 100 + 15 * (66 + 39)},
      {"no base frame", 0, 1, 0, false, 100},
      {"a burst on top of a short base", 20, 1, 2, true, 40 + 100 + (2 + 5 + 20) + 14 * (2 + 20)},
      {"a burst on top of the base", 20, 1, 66, true, 40 + 100 + (66 + 5 + 20) + 14 * (66 + 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    emptyfield();
    qz::platform::runtime().baseframe = c.basems * 1000;
    qz::x = 400;
    qz::y = 300;
    qz::speeder = static_cast<qz::Int>(c.speeder);
    qz::soundon = static_cast<qz::Int>(c.soundon);
    qz::man = 4;
    if (c.burst) {
      qz::a[1] = 300;  // a small bubble with a shot standing in it
      qz::b[1] = 100;
      qz::stat[1] = 10;
      qz::rockunt = 1;
      qz::n[0] = 300;
      qz::m[0] = 100;
      qz::fc[0] = 40;
      qz::fircount = 1;
    }
    qz::framedelay(qz::speeder);  // the frame's step 11 comes before its death
    const double start = qz::host::clockms();
    qz::dead();
    EXPECT_DOUBLE_EQ(qz::host::clockms() - start, c.ms);
    if (c.burst) {
      EXPECT_EQ(qz::rockunt, 0);
    }
    // The next frame is a whole frame of its own: the wait has lent it nothing, so the field
    // does not move twice at once as the ship comes back.
    qz::framedelay(qz::speeder);
    EXPECT_DOUBLE_EQ(qz::host::clockms(), start + c.ms + c.basems + c.speeder);
  }
}

TEST(Shield, RaisingItEndsPhasingAndShowsTheRing) {
  qz::test::starttest();
  qz::x = 300;
  qz::y = 300;
  qz::p = 1;
  qz::pos();
  qz::invis = 700;
  qz::shields = 3;
  qz::shieldsound();
  EXPECT_EQ(qz::invis, 0);
  EXPECT_EQ(qz::shieldon, 1);
  EXPECT_EQ(qz::shields, 1000);
  EXPECT_EQ(qz::host::pixel(300, 288), 9);
  EXPECT_EQ(qz::host::pixel(300, 290), 15) << "drawn white: phasing is over";
  const int hz[] = {300, 0, 1000, 0, 525, 0};
  const double at[] = {0, 200, 230, 680, 710, 880};
  const auto t = qz::host::tones();
  ASSERT_EQ(t.size(), 6u);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(t[i].hz, hz[i]);
    EXPECT_DOUBLE_EQ(t[i].t, at[i]);
  }
}

TEST(Shield, BounceSwapsTheVelocities) {
  struct Case {
    int sx, sy, bx, by;
  };
  for (Case c : {Case{0, 0, 7, -5}, Case{-3, 12, 0, 0}, Case{-32768, 32767, 99, -99}}) {
    qz::test::starttest();
    qz::d = 17;
    qz::xx = static_cast<qz::Int>(c.sx);
    qz::yy = static_cast<qz::Int>(c.sy);
    qz::aa[17] = static_cast<qz::Int>(c.bx);
    qz::bb[17] = static_cast<qz::Int>(c.by);
    qz::shield();
    EXPECT_EQ(qz::xx, c.bx);
    EXPECT_EQ(qz::yy, c.by);
    EXPECT_EQ(qz::aa[17], c.sx);
    EXPECT_EQ(qz::bb[17], c.sy);
  }
}
