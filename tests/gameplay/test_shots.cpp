// The shots: their flight, their end at the field's edge or when their life runs out, and the
// slot each new one takes.
#include <gtest/gtest.h>

#include <vector>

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

TEST(Shots, FlyStraightAndEndAtTheEdge) {
  struct Case {
    int p, x, y;
    int steps;         // the step in which the shot leaves the field
    int lastx, lasty;  // where that step takes it
  };
  for (Case c : {Case{3, 275, 200, 18, 545, 200}, Case{1, 275, 200, 14, 275, -10},
                 Case{7, 20, 300, 2, -10, 300}, Case{5, 100, 449, 1, 100, 464},
                 Case{4, 500, 100, 3, 545, 145}, Case{8, 30, 30, 2, 0, 0},
                 // the edge lines themselves are still inside
                 Case{3, 270, 200, 19, 555, 200}, Case{5, 100, 300, 11, 100, 465},
                 Case{1, 100, 20, 2, 100, -10}, Case{7, 35, 100, 3, -10, 100},
                 Case{2, 400, 300, 10, 550, 150}, Case{6, 200, 300, 11, 35, 465},
                 // and one pixel short of them is outside
                 Case{7, 19, 300, 1, 4, 300}, Case{1, 100, 19, 1, 100, 4}}) {
    SCOPED_TRACE(c.p);
    qz::test::starttest();
    qz::p = static_cast<qz::Int>(c.p);
    qz::x = static_cast<qz::Int>(c.x);
    qz::y = static_cast<qz::Int>(c.y);
    qz::fire();  // the first step is taken at once
    for (int step = 1; step < c.steps; step++) {
      ASSERT_EQ(qz::fc[0], 50 - step);
      ASSERT_EQ(qz::fircount, 1);
      EXPECT_EQ(qz::host::pixel(qz::n[0], qz::m[0]), 13);
      EXPECT_EQ(qz::host::pixel(qz::n[0], qz::m[0] + 1), 13);
      EXPECT_EQ(litpixels(), 2) << "only the dash at its new place";
      qz::drawfir();
    }
    EXPECT_EQ(qz::n[0], c.lastx);
    EXPECT_EQ(qz::m[0], c.lasty);
    EXPECT_EQ(qz::fc[0], 0);
    EXPECT_EQ(qz::fircount, 0);
    EXPECT_EQ(litpixels(), 0) << "no dash is left beyond the edge";
  }
}

TEST(Shots, LiveFiftyStepsWhenTheyNeverLeave) {
  // With no heading the shot has no velocity and stays at the ship's centre.
  qz::test::starttest();
  qz::p = 0;
  qz::x = 200;
  qz::y = 200;
  qz::fire();
  for (int step = 1; step < 50; step++) {
    ASSERT_EQ(qz::fc[0], 50 - step);
    qz::drawfir();
  }
  EXPECT_EQ(qz::fc[0], 0);
  EXPECT_EQ(qz::fircount, 0);
  EXPECT_EQ(qz::n[0], 200);
  EXPECT_EQ(litpixels(), 0);
}

TEST(Shots, NewShotTakesTheLowestFreeSlotAndMovesTheOthers) {
  struct Case {
    std::vector<int> live;  // the slots already in flight
    int slot;
  };
  for (const Case& c : {Case{{}, 0}, Case{{0, 2}, 1}, Case{{0, 1, 2, 3}, 4}, Case{{1, 2, 3, 4}, 0},
                        Case{{1, 3}, 0}}) {
    SCOPED_TRACE(c.slot);
    qz::test::starttest();
    for (int s : c.live) {
      qz::fc[s] = 30;
      qz::n[s] = 100;
      qz::m[s] = static_cast<qz::Int>(50 + 50 * s);
      qz::nn[s] = 15;
      qz::mm[s] = 0;
    }
    qz::fircount = static_cast<qz::Int>(c.live.size());
    qz::x = 300;
    qz::y = 300;
    qz::p = 5;
    qz::fire();
    EXPECT_EQ(qz::fircount, static_cast<int>(c.live.size()) + 1);
    EXPECT_EQ(qz::fc[c.slot], 49);
    EXPECT_EQ(qz::n[c.slot], 300);
    EXPECT_EQ(qz::m[c.slot], 315);
    for (int s : c.live) {
      EXPECT_EQ(qz::fc[s], 29) << "slot " << s;
      EXPECT_EQ(qz::n[s], 115) << "slot " << s;
    }
    // twenty buzzes of 1500 Hz, 1 ms each, and silence after the last
    std::vector<std::pair<double, int>> buzz;
    for (int i = 0; i < 20; i++) {
      buzz.emplace_back(i, 1500);
      buzz.emplace_back(i + 1, 0);
    }
    EXPECT_EQ(qz::test::timeline(), buzz);
  }
}

// A step wipes the dash's two pixels and nothing around them.
TEST(Shots, StepWipesTheDashAlone) {
  // A shot's step wipes its dash and draws it 15 pixels on; on its last step the new dash goes
  // too. Neither wipe touches the pixels just beyond the dash's ends.
  struct Case {
    const char* what;
    qz::Int fc;
    int after;  // the colour of the new dash
  };
  for (const Case& c : {Case{"flying on", 30, 13}, Case{"its last step", 1, 0}}) {
    SCOPED_TRACE(c.what);
    qz::test::starttest();
    qz::setcolor(3);
    for (int y : {302, 299, 287, 284}) qz::line(90, y, 110, y);  // beyond each dash's ends
    qz::n[0] = 100;
    qz::m[0] = 300;
    qz::nn[0] = 0;
    qz::mm[0] = -15;
    qz::fc[0] = c.fc;
    qz::fircount = 1;
    qz::setcolor(13);
    qz::line(100, 300, 100, 301);  // as the last step left it
    qz::drawfir();
    for (int y : {302, 299, 287, 284}) EXPECT_EQ(qz::host::pixel(100, y), 3) << "y " << y;
    EXPECT_EQ(qz::host::pixel(100, 300), 0);
    EXPECT_EQ(qz::host::pixel(100, 301), 0);
    EXPECT_EQ(qz::host::pixel(100, 285), c.after);
    EXPECT_EQ(qz::host::pixel(100, 286), c.after);
    EXPECT_EQ(qz::fircount, c.fc == 1 ? 0 : 1);
  }
}

TEST(Shots, NoSlotFreeNoShot) {
  qz::test::starttest();
  for (int i = 0; i < 5; i++) {
    qz::fc[i] = static_cast<qz::Int>(10 + i);
    qz::n[i] = static_cast<qz::Int>(100 + 10 * i);
  }
  qz::fircount = 5;
  for (int i = 0; i < 40; i++) qz::a[i] = 77;  // whatever lies beyond the five slots
  qz::fire();
  EXPECT_EQ(qz::d, 5);
  EXPECT_EQ(qz::fircount, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(qz::fc[i], 10 + i);
  EXPECT_TRUE(qz::host::tones().empty());
  EXPECT_EQ(qz::a[0], 77);
}

TEST(Shots, FireKeyDoesNothingWithFiveInFlight) {
  for (int flying : {5, 4}) {
    SCOPED_TRACE(flying);
    qz::test::starttest();
    for (int s = 0; s < flying; s++) {
      qz::fc[s] = 20;
      qz::n[s] = 100;
      qz::m[s] = 100;
    }
    qz::fircount = static_cast<qz::Int>(flying);
    qz::host::typekeys({' '});
    qz::keyactions();
    EXPECT_EQ(qz::fircount, 5) << "with four in flight a fifth may still go";
    // with five nothing moves; a fifth shot moves every shot once as it goes
    for (int s = 0; s < flying; s++) EXPECT_EQ(qz::fc[s], flying == 5 ? 20 : 19);
    if (flying == 4) {
      EXPECT_EQ(qz::fc[4], 49);
    }
    EXPECT_EQ(qz::host::tones().empty(), flying == 5);
  }
}
