// The magic bubble's gifts and how they sit with the shield and phasing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bubbles/bubbles.h"
#include "game/game.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/host.h"
#include "ship/ship.h"
#include "support/harness.h"
#include "visitors/visit.h"

using qz::test::count;
using qz::test::pitches;
using qz::test::pixelsof;
using qz::test::quietfield;

namespace {
// The ship at (300, 300), heading up, corners computed.
void shipat300() {
  qz::x = 300;
  qz::y = 300;
  qz::p = 1;
  qz::pos();
}

// One large and two medium bubbles, moving.
void threebubbles() {
  const int radius[] = {40, 20, 20};
  for (int i = 0; i < 3; i++) {
    qz::stat[i] = static_cast<qz::Int>(radius[i]);
    qz::a[i] = static_cast<qz::Int>(100 + 120 * i);
    qz::b[i] = 100;
    qz::aa[i] = 7;
    qz::bb[i] = -6;
  }
}

std::string scorecells() { return qz::host::consoleline(18).substr(74, 6); }
}  // namespace

// Five lives, each with its jingle, up to the cap of the count.
TEST(Gifts, ExtraLivesUpToTheCap) {
  struct Case {
    int before, after;
  };
  for (Case c : {Case{5, 10}, Case{95, 97}, Case{97, 97}}) {
    SCOPED_TRACE(c.before);
    quietfield();
    shipat300();
    qz::man = static_cast<qz::Int>(c.before);
    qz::extrabub();
    EXPECT_EQ(qz::man, c.after);
    EXPECT_EQ(count(pitches(), 1500), 5);
  }
}

// Phasing for 1000 frames; a shield that is up goes at once, ring and all.
TEST(Gifts, PhasicShiftEndsTheShield) {
  struct Case {
    int shieldon, shields, invis;
    int shieldsafter;
  };
  for (Case c : {Case{0, 0, 0, 0}, Case{1, 600, 0, 0}, Case{0, 0, 250, 0}, Case{1, 15, 0, 0},
                 Case{0, 7, 0, 7}}) {
    SCOPED_TRACE(testing::Message() << "shield " << c.shieldon << "/" << c.shields << " invis "
                                    << c.invis);
    quietfield();
    shipat300();
    qz::shieldon = static_cast<qz::Int>(c.shieldon);
    qz::shields = static_cast<qz::Int>(c.shields);
    qz::invis = static_cast<qz::Int>(c.invis);
    qz::draw();
    qz::transbub();
    EXPECT_EQ(qz::invis, 1000);
    EXPECT_EQ(qz::dietoggle, 1);
    EXPECT_EQ(qz::shieldon, 0);
    EXPECT_EQ(qz::shields, c.shieldsafter);
    EXPECT_EQ(qz::d, 10);
    EXPECT_EQ(pixelsof(1), 0) << "the blue ring is wiped";
    EXPECT_EQ(pixelsof(9) + pixelsof(6), 0) << "no shield ring is left";
    if (c.shieldon == 1) {
      EXPECT_EQ(pixelsof(-1), 0) << "the ship is erased with its shield";
    }
    // the next drawing shows the ship grey
    qz::draw();
    EXPECT_EQ(qz::host::pixel(qz::x2, qz::y2), 7);
  }
}

// The ring shrinks to a tone falling from 400 Hz in 195 passes of 1 ms; below 19 Hz the speaker
// keeps its last tone. Without sound there is no wait.
TEST(Gifts, PhasicShiftSoundsItsFall) {
  for (int sound : {1, 0}) {
    SCOPED_TRACE(sound);
    quietfield();
    shipat300();
    qz::soundon = static_cast<qz::Int>(sound);
    const auto& stills = qz::test::film();
    qz::transbub();
    EXPECT_DOUBLE_EQ(qz::host::clockms(), sound ? 195.0 : 0.0);
    if (sound == 1) {  // the blue ring at its first wait, radius 400 / 6 = 66
      ASSERT_FALSE(stills.empty());
      EXPECT_EQ(stills[0].at(366, 300), 1);
      EXPECT_EQ(stills[0].at(300, 234), 1);
    }
    EXPECT_EQ(pixelsof(1), 0) << "and wiped after";
    // the ship is drawn again at every step, so the wipes of the ring leave it whole
    const int hull = pixelsof(15);
    qz::draw2();
    EXPECT_EQ(pixelsof(-1), 0);
    qz::invis = 0;
    qz::draw();
    EXPECT_EQ(pixelsof(15), hull);
    const auto hz = pitches();
    if (sound == 0) {
      EXPECT_TRUE(hz.empty());
      continue;
    }
    ASSERT_EQ(hz.size(), 191u);
    EXPECT_EQ(hz.front(), 400);
    EXPECT_EQ(hz.back(), 20);
    EXPECT_EQ(qz::host::tones().back().hz, 0);
  }
}

// The shield gift ends phasing; the immunity to bubbles goes in the next frame's countdown.
TEST(Gifts, ShieldGiftEndsPhasing) {
  quietfield();
  shipat300();
  qz::invis = 500;
  qz::dietoggle = 1;
  qz::shieldsound();
  EXPECT_EQ(qz::invis, 0);
  EXPECT_EQ(qz::shieldon, 1);
  EXPECT_EQ(qz::shields, 1000);
  EXPECT_EQ(qz::host::pixel(qz::x2, qz::y2), 15) << "the ship is white again";
  EXPECT_EQ(qz::dietoggle, 1);
  qz::timers();
  EXPECT_EQ(qz::dietoggle, 0);
  EXPECT_EQ(qz::shields, 999);
}

// Every slot, free or not, is blown off at up to 99 on each axis; then the Phasic Shift.
TEST(Gifts, BlowAllSendsEveryBubbleFlying) {
  struct Case {
    int sound;
    double ms;
  };
  // 38 + 18 + 18 red rings of 8 ms; with sound, 40 ticks of 10 ms and the shift's 195 ms
  for (Case c : {Case{0, 592}, Case{1, 592 + 400 + 195}}) {
    SCOPED_TRACE(c.sound);
    quietfield();
    shipat300();
    threebubbles();
    qz::soundon = static_cast<qz::Int>(c.sound);
    // three draws a slot: the quarter random(4) + 1, then random(100) for x and for y
    const std::vector<int> r = qz::test::draws(1, 120);
    const auto& stills = qz::test::film();
    qz::blowallbub();
    // the first red ring, radius 1 round the large bubble at (100, 100), as it waits (after
    // the first tick's, with sound)
    ASSERT_GE(stills.size(), 2u);
    EXPECT_EQ(stills[c.sound ? 1 : 0].at(101, 100), 12);
    EXPECT_EQ(stills[c.sound ? 1 : 0].at(99, 100), 12);
    EXPECT_DOUBLE_EQ(qz::host::clockms(), c.ms);
    EXPECT_EQ(count(pitches(), 960), c.sound ? 40 : 0);
    if (c.sound) {  // each slot's tick, 960 Hz for 10 ms, before the rings of its bubble
      const auto t = qz::test::timeline();
      ASSERT_GE(t.size(), 4u);
      EXPECT_EQ(t[0], (std::pair<double, int>{0, 960}));
      EXPECT_EQ(t[1], (std::pair<double, int>{10, 0}));
      EXPECT_EQ(t[2], (std::pair<double, int>{10 + 38 * 8, 960})) << "after the rings of slot 0";
      EXPECT_EQ(t[3], (std::pair<double, int>{20 + 38 * 8, 0}));
    }
    for (int i = 0; i < 40; i++) {
      const int quarter = qz::test::scaled(r[3 * i], 4) + 1;
      const int sx = quarter == 2 || quarter == 4 ? 1 : -1;
      const int sy = quarter == 2 || quarter == 3 ? 1 : -1;
      ASSERT_EQ(qz::aa[i], sx * qz::test::scaled(r[3 * i + 1], 100)) << "slot " << i;
      ASSERT_EQ(qz::bb[i], sy * qz::test::scaled(r[3 * i + 2], 100)) << "slot " << i;
    }
    // fast ones are seen in all four quarters
    bool quarter[2][2] = {};
    for (int i = 0; i < 40; i++) {
      ASSERT_LE(std::abs(qz::aa[i]), 99);
      ASSERT_LE(std::abs(qz::bb[i]), 99);
      if (std::abs(qz::aa[i]) > 9 && std::abs(qz::bb[i]) > 9)
        quarter[qz::aa[i] > 0][qz::bb[i] > 0] = true;
    }
    EXPECT_TRUE(quarter[0][0] && quarter[0][1] && quarter[1][0] && quarter[1][1]);
    EXPECT_EQ(qz::aa[40], 0) << "slots past the 40 in use are left alone";
    EXPECT_EQ(qz::invis, 1000);
    EXPECT_EQ(pixelsof(12), 0) << "the rings are wiped";
  }
}

TEST(Gifts, StopHaltsEveryBubble) {
  struct Case {
    int sound;
    double ms;
  };
  // 38 + 18 + 18 white rings of 6 ms; with sound, 40 ticks of 10 ms
  for (Case c : {Case{0, 444}, Case{1, 844}}) {
    SCOPED_TRACE(c.sound);
    quietfield();
    shipat300();
    threebubbles();
    for (int i = 3; i < 40; i++) qz::aa[i] = 5;
    qz::soundon = static_cast<qz::Int>(c.sound);
    const auto& stills = qz::test::film();
    qz::stopbub();
    // the first white ring, radius 1 round the large bubble at (100, 100), as it waits (after
    // the first tick's, with sound), and every ring wiped inside the bubble by the end
    ASSERT_GE(stills.size(), 2u);
    EXPECT_EQ(stills[c.sound ? 1 : 0].at(101, 100), 15);
    for (int r = 0; r < 38; r++) {
      ASSERT_EQ(qz::host::pixel(100 + r, 100), 0) << "radius " << r;
      ASSERT_EQ(qz::host::pixel(100, 100 - r), 0) << "radius " << r;
    }
    EXPECT_DOUBLE_EQ(qz::host::clockms(), c.ms);
    EXPECT_EQ(count(pitches(), 60), c.sound ? 40 : 0);
    // each slot's tick, 60 Hz for 10 ms, comes before the rings of its bubble
    const auto t = qz::test::timeline();
    if (c.sound) {
      ASSERT_EQ(t.size(), 80u);
      EXPECT_EQ(t[0], (std::pair<double, int>{0, 60}));
      EXPECT_EQ(t[1], (std::pair<double, int>{10, 0}));
      EXPECT_EQ(t[2], (std::pair<double, int>{10 + 38 * 6, 60})) << "after the rings of slot 0";
      EXPECT_EQ(t[3], (std::pair<double, int>{20 + 38 * 6, 0}));
      EXPECT_EQ(t[79], (std::pair<double, int>{c.ms, 0}));
    }
    for (int i = 0; i < 40; i++) {
      ASSERT_EQ(qz::aa[i], 0);
      ASSERT_EQ(qz::bb[i], 0);
    }
    EXPECT_EQ(qz::stat[0], 40) << "the bubbles stay";
    EXPECT_EQ(qz::invis, 0) << "no phasing with this one";
  }
}

// A bubble stopped by the gift still bursts when shot: the kept half stays where it stopped,
// the twin flies off as ever.
TEST(Gifts, StoppedBubbleStillSplits) {
  quietfield();
  shipat300();
  threebubbles();
  qz::soundon = 0;
  qz::stopbub();
  qz::x1 = qz::y1 = qz::x2 = qz::y2 = qz::x3 = qz::y3 = qz::test::faraway;
  qz::rockunt = 3;
  qz::n[0] = 100;  // a shot in the large bubble
  qz::m[0] = 100;
  qz::fc[0] = 20;
  qz::fircount = 1;
  qz::rock();
  EXPECT_EQ(qz::stat[0], 20);
  EXPECT_EQ(qz::a[0], 80);
  EXPECT_EQ(qz::b[0], 100);
  EXPECT_EQ(qz::aa[0], 0);
  EXPECT_EQ(qz::bb[0], 0);
  EXPECT_EQ(qz::stat[3], 20);
  EXPECT_GE(std::abs(qz::aa[3]), 5);
  EXPECT_GE(std::abs(qz::bb[3]), 5);
  EXPECT_EQ(qz::rockunt, 4);
  EXPECT_EQ(qz::a[1], 220) << "the others stand still";
}

// A thousand points over a second, every one shown, with or without sound; past 100000 the
// score turns into lives on the way.
TEST(Gifts, ThousandPointsOneAMillisecond) {
  struct Case {
    int sound;
    long before, after;
    int morelives;
    const char* shown;
  };
  for (Case c : {Case{1, 0, 1000, 0, "1000  "}, Case{0, 2345, 3345, 0, "3345  "},
                 Case{1, 99000, 100000, 0, "100000"}, Case{0, 99500, 499, 21, "499   "}}) {
    SCOPED_TRACE(c.before);
    quietfield();
    shipat300();
    qz::soundon = static_cast<qz::Int>(c.sound);
    qz::score = c.before;
    qz::man = 5;
    qz::scorebub();
    EXPECT_EQ(qz::score, c.after);
    EXPECT_EQ(qz::man, 5 + c.morelives);
    EXPECT_EQ(scorecells(), c.shown);
    EXPECT_EQ(qz::d, 1000);
    EXPECT_DOUBLE_EQ(qz::host::clockms(), 1000.0);
  }
}

// The sweep climbs by 100 Hz a millisecond, folds over at 65536 and ends in silence.
TEST(Gifts, ThousandPointsSweep) {
  quietfield();
  shipat300();
  qz::scorebub();
  const auto hz = pitches();
  ASSERT_EQ(hz.size(), 999u);  // the first pass asks for 0 Hz
  EXPECT_EQ(hz[0], 100);
  EXPECT_EQ(hz[654], 65500);
  EXPECT_EQ(hz[655], 64);
  EXPECT_EQ(hz.back(), 34364);
  EXPECT_EQ(qz::host::tones().back().hz, 0);
}
