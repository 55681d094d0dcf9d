// The alien sign: its drawing in the panel, its countdown in the frame loop, and the entry
// block it puts on new aliens.
#include <gtest/gtest.h>

#include "alien/alien.h"
#include "frontend/frontend.h"
#include "game/game.h"
#include "game/game_state.h"
#include "magic/magic.h"
#include "platform/host.h"
#include "visitors/visit.h"

using qz::test::pixelsof;
using qz::test::quietfield;

namespace {
struct Spot {
  int x, y, colour;
};
// Points of the sign whose colour tells its drawing order: the ring and the slash in red, the
// white outline over the slash, the green marks over the outline.
const Spot signspots[] = {
    {615, 405, 12}, {630, 420, 12}, {600, 420, 12}, {623, 412, 12}, {606, 429, 12},
    {605, 423, 15}, {625, 423, 15}, {608, 417, 15}, {622, 417, 15}, {614, 422, 2},
    {617, 417, 2},  {610, 416, 0}, {610, 418, 0},
};
}  // namespace

TEST(Sign, DrawnByItsFlagAndErasedWithoutATrace) {
  quietfield();
  qz::noaliensign = 1;
  qz::noalien();
  for (const Spot& s : signspots)
    EXPECT_EQ(qz::host::pixel(s.x, s.y), s.colour) << s.x << "," << s.y;
  for (int yy = 0; yy < 480; yy++)
    for (int xx = 0; xx < 640; xx++)
      if (qz::host::pixel(xx, yy) != 0) {
        ASSERT_GE(xx, 598);
        ASSERT_LE(yy, 438);
        ASSERT_GE(yy, 402);
      }

  // every piece in its colour, pixel by pixel: r red, W white, g green
  const std::vector<std::string> sign{
      "..............rrrrrrr................",  // y 404, from x 598
      "...........rrrrrrrrrrrrr.............", ".........rrrrrrrrrrrrrrrrr...........",
      "........rrrrrr.......rrrrrr..........", ".......rrrr.............rrrr.........",
      ".......rr.................rr.........", ".....rrr...................rrr.......",
      "....rrr..................r..rrr......", "...rrr..................rr...rrr.....",
      "...rrr.................rrr...rrr.....", "..rrr.................rrr.....rrr....",
      "..rrr................rrr......rrr....", "..rrr............gggrrr.......rrr....",
      ".rrr......WWWWWgggggWWWWW......rrr...", ".rrr.....W.....gggggr....W.....rrr...",
      ".rrr.....W.....ggggg.....W.....rrr...", ".rrr....W.......ggg.......W....rrr...",
      ".rrr....W......rggg.......W....rrr...", ".rrr...W......rggg.........W...rrr...",
      ".rrr...WWWWWWWWWWWWWWWWWWWWW...rrr...", "..rrr.......rrr...............rrr....",
      "..rrr......rrr................rrr....", "..rrr.....rrr.................rrr....",
      "...rrr...rrr.................rrr.....", "...rrr..rrr..................rrr.....",
      "....rrr.rr..................rrr......", ".....rrrr..................rrr.......",
      ".......rr.................rr.........", ".......rrrr.............rrrr.........",
      "........rrrrrr.......rrrrrr..........", ".........rrrrrrrrrrrrrrrrr...........",
      "...........rrrrrrrrrrrrr.............", "..............rrrrrrr................",
  };
  EXPECT_EQ(qz::test::picture(598, 404, 634, 436, "..g.........r..W"), sign);

  const int drawn = pixelsof(-1);
  qz::noaliensign = 2;  // no state of the sign: nothing drawn or erased
  qz::noalien();
  EXPECT_EQ(pixelsof(-1), drawn);

  qz::noaliensign = 0;
  qz::noalien();
  EXPECT_EQ(pixelsof(-1), 0);
}

// A sign put up in frame N comes down in frame N + 999 (the gift's 1000) or N + 1999 (the
// pause's 2000), and the first new alien may come in that very frame.
TEST(Sign, ComesDownAfterItsCountAndLetsAliensInAgain) {
  struct Case {
    bool bypause;
    int lastframe;
  };
  for (Case c : {Case{false, 999}, Case{true, 1999}}) {
    SCOPED_TRACE(c.bypause ? "pause" : "gift");
    quietfield();
    qz::alienstep = 949;  // every frame's entry draw succeeds
    qz::noalienval = -40;  // a countdown left running from long ago
    if (c.bypause) {
      qz::host::typekeys({'u'});
      qz::pause();
    } else {
      qz::signbub();
    }
    ASSERT_EQ(qz::noaliensign, 1);
    int frame = 0;
    while (qz::livalien == 0 && frame < 5000) {
      frame++;
      qz::timers();
      if (qz::noaliensign == 0) {
        EXPECT_EQ(pixelsof(12), 0) << "the sign is gone";
      } else {
        ASSERT_EQ(qz::host::pixel(615, 405), 12) << "frame " << frame;
      }
      qz::visitors();
    }
    EXPECT_EQ(frame, c.lastframe);
    EXPECT_EQ(qz::noalienval, 0);
  }
}

// A further gift restarts the count at 1000 whatever was left.
TEST(Sign, AnotherGiftRestartsTheCount) {
  for (int left : {2, 500, 1999}) {
    SCOPED_TRACE(left);
    quietfield();
    qz::noaliensign = 1;
    qz::noalienval = static_cast<qz::Int>(left);
    qz::signbub();
    EXPECT_EQ(qz::noalienval, 1000);
    EXPECT_EQ(qz::noaliensign, 1);
    EXPECT_EQ(qz::host::pixel(615, 405), 12);
    EXPECT_TRUE(qz::host::tones().empty());
    EXPECT_DOUBLE_EQ(qz::host::clockms(), 0.0);
  }
}

// A sign forgotten at game over keeps counting into the next game and, reaching 1, is drawn
// over in black; with no sign the count falls on below 0 and nothing happens.
TEST(Sign, CountRunsOnWithoutASign) {
  quietfield();
  qz::noaliensign = 1;
  qz::noalien();
  qz::noaliensign = 0;  // what the game over does
  qz::noalienval = 3;
  qz::timers();
  EXPECT_EQ(qz::host::pixel(615, 405), 12);
  qz::timers();
  EXPECT_EQ(qz::noalienval, 0);
  EXPECT_EQ(pixelsof(-1), 0);
  for (int i = 0; i < 3000; i++) qz::timers();
  EXPECT_EQ(qz::noalienval, -3000);
  EXPECT_EQ(qz::noaliensign, 0);
  EXPECT_EQ(pixelsof(-1), 0);
}

// With the sign up the entry draw is still made every frame, but no alien comes in; one that
// is already hunting goes on hunting.
TEST(Sign, KeepsNewAliensOutButNotTheOneHunting) {
  quietfield();
  qz::alienstep = 949;
  qz::noaliensign = 1;
  qz::noalienval = 30000;
  for (int i = 0; i < 200; i++) {
    qz::alienz = 0;
    qz::visitors();
    ASSERT_EQ(qz::livalien, 0);
    ASSERT_GE(qz::alienz, 1);
  }
  qz::livalien = 1;
  qz::alieny = 100;
  qz::alx1 = 100;
  qz::aly1 = 100;
  qz::x = 300;
  qz::y = 300;
  qz::visitors();
  EXPECT_EQ(qz::livalien, 1);
  EXPECT_EQ(qz::alx1, 300 - 7);  // it closed in on the ship
}
