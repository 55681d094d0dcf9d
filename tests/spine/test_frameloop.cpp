// The frame loop's own steps, on a prepared state in a headless session.
#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/harness/keyscript.h"
#include "platform/core/runtime.h"
#include "platform/services.h"
#include "ship/ship.h"
#include "support/harness.h"
#include "support/session.h"

namespace {

void press(int code) {
  qz::host::typekeys({code});
  qz::keyactions();
  qz::wrapdirection();
}

TEST(FrameLoop, TurningWrapsRound) {
  struct Case {
    qz::Int from;
    int key;
    qz::Int to;
  };
  const Case cases[] = {{1, ',', 8}, {8, '.', 1}, {4, ',', 3}, {4, '.', 5}, {2, ',', 1},
                        {7, '.', 8}};
  for (const auto& c : cases) {
    qz::test::starttest();
    qz::p = c.from;
    press(c.key);
    EXPECT_EQ(qz::p, c.to) << c.from << " " << static_cast<char>(c.key);
  }
}

TEST(FrameLoop, DampeningTakesOneUnitAFrameBeforeTheMove) {
  struct Case {
    qz::Int xx, yy;
    std::vector<std::pair<int, int>> moves;  // how far the ship goes in each frame
  };
  const Case cases[] = {
      {3, -2, {{2, -1}, {1, 0}, {0, 0}, {0, 0}}},
      {2, 0, {{1, 0}, {0, 0}}},  // a single thrust from rest
      {-2, 2, {{-1, 1}, {0, 0}}},
      {1, -1, {{0, 0}}},
      {-1, 1, {{0, 0}}},
      {0, 0, {{0, 0}}},
  };
  for (const auto& c : cases) {
    qz::test::starttest();
    qz::dragon = 1;
    qz::xx = c.xx;
    qz::yy = c.yy;
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const int x0 = qz::x, y0 = qz::y;
      qz::dampen();
      qz::moveship();
      EXPECT_EQ(qz::x - x0, c.moves[i].first) << c.xx << "," << c.yy << " frame " << i;
      EXPECT_EQ(qz::y - y0, c.moves[i].second) << c.xx << "," << c.yy << " frame " << i;
    }
  }
}

TEST(FrameLoop, MoveWrapsWithinTheField) {
  struct Case {
    qz::Int x, y, xx, yy, tox, toy;
  };
  const Case cases[] = {
      {9, 200, 0, 0, 540, 200},   {541, 200, 0, 0, 10, 200}, {10, 200, 0, 0, 10, 200},
      {540, 200, 0, 0, 540, 200}, {275, 9, 0, 0, 275, 450},  {275, 451, 0, 0, 275, 10},
      {275, 10, 0, 0, 275, 10},   {275, 450, 0, 0, 275, 450}, {535, 445, 10, 10, 10, 10},
      {12, 12, -3, -3, 540, 450}, {11, 449, -1, 1, 10, 450},
  };
  for (const auto& c : cases) {
    qz::test::starttest();
    qz::x = c.x;
    qz::y = c.y;
    qz::xx = c.xx;
    qz::yy = c.yy;
    qz::moveship();
    EXPECT_EQ(qz::x, c.tox) << c.x << "," << c.y;
    EXPECT_EQ(qz::y, c.toy) << c.x << "," << c.y;
  }
}

// Hits quicken the beat; the tick puts the step back to 4.
TEST(FrameLoop, HeartbeatTickResetsTheStep) {
  struct Case {
    float sflag, cflag, after, step;
  };
  for (Case c : {Case{0.0f, 6.5f, 16.0f, 4.0f}, Case{-1.5f, 5.0f, 16.0f, 4.0f},
                 Case{0.5f, 6.5f, -6.0f, 6.5f}}) {
    qz::test::starttest();
    qz::sflag = c.sflag;
    qz::cflag = c.cflag;
    qz::heartbeat();
    EXPECT_EQ(qz::sflag, c.after) << c.sflag << " " << c.cflag;
    EXPECT_EQ(qz::cflag, c.step) << c.sflag << " " << c.cflag;
  }
}

TEST(FrameLoop, HeartbeatTicksInTheSixthFrameThenEveryFifth) {
  for (qz::Int on : {1, 0}) {
    qz::test::starttest();
    qz::soundon = on;
    const float expect[] = {16, 12, 8, 4, 0, 16, 12, 8, 4, 0, 16, 12, 8, 4, 0, 16};
    std::vector<int> tickframes;
    std::size_t heard = 0;
    for (int frame = 1; frame <= 16; ++frame) {
      const double t = qz::host::clockms();
      qz::heartbeat();
      EXPECT_EQ(qz::sflag, expect[frame - 1]) << frame;
      const auto tones = qz::host::tones();
      if (tones.size() > heard) {
        ASSERT_EQ(tones.size(), heard + 2);
        EXPECT_EQ(tones[heard].t, t);
        EXPECT_EQ(tones[heard].hz, 100);
        EXPECT_EQ(tones[heard + 1].t, t + 5);  // a 5 ms tick
        EXPECT_EQ(tones[heard + 1].hz, 0);
        tickframes.push_back(frame);
        heard = tones.size();
      }
    }
    if (on == 1) {
      EXPECT_EQ(tickframes, (std::vector<int>{6, 11, 16}));
    } else {
      EXPECT_TRUE(tickframes.empty());
    }
  }
}

// Phasing and the shield count down a frame at a time; each warns as it reaches 1 and ends in
// the frame after it has reached 0.
TEST(FrameLoop, CountdownsWarnAsTheyReachOne) {
  using T = std::vector<std::pair<double, int>>;
  struct Case {
    const char* what;
    qz::Int invis, shields, soundon;
    T tones;
    qz::Int invisafter, dietoggle, shieldsafter, shieldon;
  };
  const T beeps{{0, 400},   {20, 0},  {120, 400}, {140, 0}, {240, 400},
                {260, 0},   {360, 400}, {380, 0}, {480, 400}, {500, 0}};
  const Case cases[] = {
      {"phasing reaches 1", 2, 0, 1, {{0, 1000}, {50, 500}, {90, 0}}, 1, 1, 0, 0},
      {"phasing reaches 1 silently", 2, 0, 0, {}, 1, 1, 0, 0},
      {"phasing from 1 to 0", 1, 0, 1, {}, 0, 1, 0, 0},
      {"phasing over", 0, 0, 1, {}, 0, 0, 0, 0},
      {"the shield reaches 1", 0, 2, 1, beeps, 0, 0, 1, 1},
      {"the shield reaches 1 silently", 0, 2, 0, {}, 0, 0, 1, 1},
      {"the shield from 1 to 0", 0, 1, 1, {}, 0, 0, 0, 1},
      {"the shield over", 0, 0, 1, {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::starttest();
    qz::invis = c.invis;
    qz::dietoggle = 1;
    qz::shields = c.shields;
    qz::shieldon = 1;
    qz::soundon = c.soundon;
    qz::timers();
    EXPECT_EQ(qz::test::timeline(), c.tones);
    EXPECT_EQ(qz::invis, c.invisafter);
    EXPECT_EQ(qz::dietoggle, c.dietoggle);
    EXPECT_EQ(qz::shields, c.shieldsafter);
    EXPECT_EQ(qz::shieldon, c.shieldon);
  }
}

TEST(FrameLoop, AlienEntryWeightWrapsAtSixteenBits) {
  struct Case {
    qz::Int alienstep;
    qz::Int livalien;
  };
  // 32765 + 2 beats every draw of 1..950; 32766 + 2 wraps below all of them
  for (const Case c : {Case{32765, 1}, Case{32766, 0}}) {
    qz::test::starttest();
    qz::alienstep = c.alienstep;
    qz::visitors();
    EXPECT_EQ(qz::livalien, c.livalien) << c.alienstep;
  }
}

// An arrow given at Define Keys leaves an action on 0. That action waits for a key really read
// as 0 (the first code of an extended key): a frame without a key leaves k at 0 and does
// nothing. A key given to two actions does both, in the table's order.
TEST(FrameLoop, ShipKeysActOnlyOnAKeyRead) {
  struct Case {
    const char* what;
    qz::Char* action;       // the key set to `key`
    int key;
    std::vector<int> typed;  // nothing, or the key read in this frame
    qz::Int p, xx, yy, fircount;
    bool jumped;
  };
  const Case cases[] = {
      {"left on 0, no key", &qz::keyleft, 0, {}, 1, 0, 0, 0, false},
      {"right on 0, no key", &qz::keyright, 0, {}, 1, 0, 0, 0, false},
      {"hyper on 0, no key", &qz::keyhyper, 0, {}, 1, 0, 0, 0, false},
      {"thrust on 0, no key", &qz::keythrust, 0, {}, 1, 0, 0, 0, false},
      {"reverse on 0, no key", &qz::keyreverse, 0, {}, 1, 0, 0, 0, false},
      {"fire on 0, no key", &qz::keyfire, 0, {}, 1, 0, 0, 0, false},
      {"left on 0, 0 read", &qz::keyleft, 0, {0}, 8, 0, 0, 0, false},
      {"thrust on 0, 0 read", &qz::keythrust, 0, {0}, 1, 0, -2, 0, false},
      {"fire on 0, 0 read", &qz::keyfire, 0, {0}, 1, 0, 0, 1, false},
      {"hyper on 0, 0 read", &qz::keyhyper, 0, {0}, 1, 0, 0, 0, true},
      {"right and fire both on space", &qz::keyright, ' ', {' '}, 2, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::starttest();
    qz::soundon = 0;
    qz::pos();
    *c.action = static_cast<qz::Char>(c.key);
    qz::host::typekeys(c.typed);
    qz::keyactions();
    qz::wrapdirection();
    EXPECT_EQ(qz::p, c.p);
    EXPECT_EQ(qz::xx, c.xx);
    EXPECT_EQ(qz::yy, c.yy);
    EXPECT_EQ(qz::fircount, c.fircount);
    EXPECT_EQ(qz::x != 275 || qz::y != 200, c.jumped);
    if (c.fircount == 1) {
      EXPECT_EQ(qz::nn[0], c.p == 2 ? 15 : 0) << "fired along the heading just turned to";
      EXPECT_EQ(qz::mm[0], -15);
    }
  }
}

// Step 20: fewer than 6 bubbles, and d counts down from 14000 to 0, whatever it held.
TEST(FrameLoop, IdleLoopOnAThinField) {
  for (qz::Int bubbles : {5, 6}) {
    qz::test::starttest();
    qz::rockunt = bubbles;
    qz::d = -5;
    qz::idle();
    EXPECT_EQ(qz::d, bubbles < 6 ? 0 : -5) << bubbles;
  }
}

// The ship is drawn in step 10 and stands on the screen through the wait of step 11; step 21
// erases it again before the frame ends.
TEST(FrameLoop, TheShipShowsThroughTheWait) {
  qz::test::starttest();
  auto& r = qz::platform::runtime();
  r.lastframe = 2;
  qz::platform::Script script;
  std::string error;
  ASSERT_TRUE(qz::platform::parsescript("0+ p\n", "keys", script, error)) << error;
  r.script.load(std::move(script.keys));  // for the menu, past its flush
  const auto& stills = qz::test::film();
  try {
    qz::main();
  } catch (const qz::host::Left&) {
  }
  ASSERT_EQ(qz::host::framenumber(), 2);
  int shown = 0;
  for (const auto& st : stills) shown += st.at(275, 190) == 15 && st.at(267, 210) == 15;
  EXPECT_EQ(shown, 2) << "the nose and a tail corner, in the wait of each frame";
  EXPECT_EQ(qz::host::pixel(275, 190), 0);
}

TEST(FrameLoop, EscapeTakesEveryLife) {
  qz::test::starttest();
  press(27);
  EXPECT_EQ(qz::k, 27);
  EXPECT_EQ(qz::man, 0);
}

TEST(FrameLoop, SSwitchesTheSound) {
  qz::test::starttest();
  press('s');
  EXPECT_EQ(qz::soundon, 0);
  press('s');
  EXPECT_EQ(qz::soundon, 1);
}

TEST(FrameLoop, OneKeyAFrame) {
  qz::test::starttest();
  qz::host::typekeys({'.', '.'});
  qz::keyactions();
  EXPECT_EQ(qz::p, 2);
  EXPECT_EQ(qz::kbhit(), 1);  // the other waits for the next frame
}

// Caps Lock gives the upper-case letters, which match none of the game's keys.
TEST(FrameLoop, CapitalLettersDoNothing) {
  for (int key : {'A', 'Z', 'X', 'P', 'S'}) {
    qz::test::starttest();
    press(key);  // a pause would wait for a key here, and there is none
    EXPECT_EQ(qz::k, key);
    EXPECT_EQ(qz::p, 1);
    EXPECT_EQ(qz::xx, 0);
    EXPECT_EQ(qz::yy, 0);
    EXPECT_EQ(qz::x, 275);
    EXPECT_EQ(qz::y, 200);
    EXPECT_EQ(qz::soundon, 1);
    EXPECT_EQ(qz::man, 9);
    EXPECT_EQ(qz::fircount, 0);
    EXPECT_TRUE(qz::host::tones().empty()) << static_cast<char>(key);
    EXPECT_EQ(qz::host::clockms(), 0);
  }
}

TEST(FrameLoop, EachFrameLastsTheBaseFrameTimeAndThenSpeederMs) {
  // Step 11 waits until the base frame time has passed since the previous frame's step 11,
  // whatever else the frame waited meanwhile, and then speeder ms more.
  struct Step {
    int before;   // ms the frame waited before its step 11
    qz::Int ms;   // speeder
    double then;  // the clock after step 11
  };
  const std::vector<std::vector<Step>> cases{
      {{0, 0, 0}, {0, 0, 66}, {0, 0, 132}},
      {{0, 30, 30}, {0, 30, 126}, {0, 30, 222}},
      {{0, 100, 100}, {0, 100, 266}},
      {{0, 0, 0}, {30, 0, 66}, {100, 0, 166}, {0, 0, 232}},
      {{0, 10, 10}, {60, 10, 86}, {0, 10, 162}, {80, 10, 252}},
      {{1500, 0, 1500}, {5, 0, 1566}},
      {{0, 999, 999}, {0, 999, 2064}},
  };
  for (const auto& frames : cases) {
    qz::test::starttest();
    for (const auto& f : frames) {
      qz::delay(static_cast<std::uint16_t>(f.before));
      qz::framedelay(f.ms);
      EXPECT_EQ(qz::host::clockms(), f.then);
    }
  }
}

}  // namespace
