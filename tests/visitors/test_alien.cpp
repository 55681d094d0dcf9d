// The alien: its steering, its ram, the length of a visit, its warp star, its destruction and
// its points.
#include <gtest/gtest.h>

#include "alien/alien.h"
#include "alien/outline.h"
#include "game/game.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/services.h"
#include "support/harness.h"
#include "visitors/visit.h"

using qz::test::corner;
using qz::test::pitches;
using qz::test::pixelsof;
using qz::test::quietfield;

namespace {
// An alien hunting at reference corner (ax, ay) with a long visit ahead of it.
void alienat(int ax, int ay) {
  qz::livalien = 1;
  qz::dedalien = 0;
  qz::alieny = 300;
  qz::alx1 = static_cast<qz::Int>(ax);
  qz::aly1 = static_cast<qz::Int>(ay);
  qz::aliencorners();
}
}  // namespace

// The gap to the ship's centre is closed by alienstep a frame, or exactly when it is smaller.
TEST(Alien, SteersOntoTheShipsCentre) {
  struct Case {
    int step, gapx, gapy, alxx, alyy;
    int ax = 100, ay = 200;  // the reference corner; the ship's centre is ax + 7 + gapx, ay + 4 + gapy
  };
  const Case cases[] = {
      {5, 3, 0, 3, 0},      // ship at x 110 with alx1 100
      {5, 23, 0, 5, 0},     // 130
      {5, 0, 0, 0, 0},      // 107: already there
      {5, -5, 0, -5, 0},    // 102: a gap of exactly the step
      {5, -3, 0, -3, 0},    // 104
      {5, 5, 0, 5, 0},
      {5, -6, 0, -5, 0},
      {5, 0, 3, 0, 3},      // the same vertically
      {5, 0, 23, 0, 5},
      {5, 0, -5, 0, -5},
      {5, 0, -3, 0, -3},
      {5, 20, -20, 5, -5},  // both axes at once
      {9, 12, -8, 9, -8},   // a later level's alien
      // the sums are ints and wrap at 16 bits: alx1 + 7 of 32772 is -32764, left of a ship
      // at x 20, so the alien turns right; alx1 + alienstep + 7 wraps left of the ship
      {5, 20 - 32772, 0, 5, 0, 32765, 200},
      {5, 0, 20 - 32769, 0, 5, 100, 32765},
      {32767, 23, 0, 32767, 0},
      {32767, 0, 23, 0, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " gap " << c.gapx << "," << c.gapy);
    quietfield();
    qz::alienstep = static_cast<qz::Int>(c.step);
    alienat(c.ax, c.ay);
    qz::alxx = 99;  // the last frame's step, which this frame's steering replaces
    qz::alyy = 99;
    qz::x = static_cast<qz::Int>(c.ax + 7 + c.gapx);
    qz::y = static_cast<qz::Int>(c.ay + 4 + c.gapy);
    qz::alien();
    EXPECT_EQ(qz::alxx, c.alxx);
    EXPECT_EQ(qz::alyy, c.alyy);
    EXPECT_EQ(qz::alx1, static_cast<qz::Int>(c.ax + c.alxx));
    EXPECT_EQ(qz::aly1, static_cast<qz::Int>(c.ay + c.alyy));
    EXPECT_EQ(qz::alx3, qz::alx1 + 15);
    EXPECT_EQ(qz::aly3, qz::aly1 + 7);
  }
}

// A white trapezoid, 10 wide on top and 20 below, seven rows lower, round a light green figure.
TEST(Alien, DrawnAsItsOutlineAndFigure) {
  for (int ax : {100, 331}) {
    quietfield();
    alienat(ax, 100);
    qz::setlinestyle(0, 0, 1);
    qz::setcolor(3);  // a ground above and below it, which the erasing must not touch
    qz::line(0, 99, 639, 99);
    qz::line(0, 108, 639, 108);
    qz::setlinestyle(0, 0, 3);  // whatever was drawn last was thick
    qz::drawalien();
    const std::vector<std::string> alien{
        ".....WWWWWWWWWWW.....",  // y 100, from x alx1 - 5
        "....W...........W....", "....W....ggggg..W....", "...W.....ggggg...W...",
        "..W.......gg......W..", ".W........gg.......W.", ".W.......gggg......W.",
        "WWWWWWWWWWWWWWWWWWWWW",
    };
    EXPECT_EQ(qz::test::picture(ax - 5, 100, ax + 15, 107, "..........g....W"), alien) << ax;
    EXPECT_EQ(pixelsof(15) + pixelsof(10), 11 + 2 * 3 + 2 * 3 + 21 + 5 + 5 + 2 + 2 + 4);
    qz::setlinestyle(0, 0, 3);
    qz::erasealien();
    EXPECT_EQ(pixelsof(-1), pixelsof(3));
    EXPECT_EQ(pixelsof(3), 2 * 640) << "the ground untouched";
  }
}

// While the ship waits to come back the alien keeps the step it was given.
TEST(Alien, KeepsItsStepWhileTheShipIsAway) {
  quietfield();
  alienat(300, 100);
  qz::idie = 1;
  qz::alxx = 15;
  qz::alyy = 0;
  qz::alien();
  qz::alien();
  EXPECT_EQ(qz::alx1, 330);
  EXPECT_EQ(qz::aly1, 100);
}

// The box around the outline is strict on every edge, the centre test is measured from the
// reference corner, and neither the shield nor phasing saves the ship.
TEST(Alien, RamsACornerInsideItsBoxOrACentreNearItsCorner) {
  struct Case {
    bool centre;  // the point is the ship's centre, else a corner
    int dx, dy;   // from the reference corner (200, 100)
    bool rammed;
  };
  const Case cases[] = {
      {false, -4, 1, true},   {false, 14, 6, true},   {false, -5, 3, false},
      {false, 15, 3, false},  {false, 5, 0, false},   {false, 5, 7, false},
      {false, 7, 4, true},    {true, 4, 4, true},     {true, -4, -4, true},
      {true, 0, 0, true},     {true, 5, 4, false},    {true, 4, 5, false},
      {true, -5, 0, false},   {true, 0, -5, false},   {true, 7, 4, false},
  };
  for (const Case& c : cases) {
    for (int which = 0; which < (c.centre ? 1 : 3); which++) {
      for (bool guarded : {false, true}) {
        SCOPED_TRACE(testing::Message() << (c.centre ? "centre " : "corner ") << which << " at "
                                        << c.dx << "," << c.dy << (guarded ? " guarded" : ""));
        quietfield();
        alienat(200, 100);
        qz::idie = 1;  // holds it still
        qz::alxx = 0;
        qz::alyy = 0;
        qz::x = 400;
        qz::y = 400;
        if (c.centre) {
          qz::x = static_cast<qz::Int>(200 + c.dx);
          qz::y = static_cast<qz::Int>(100 + c.dy);
        } else {
          corner(which, 200 + c.dx, 100 + c.dy);
        }
        if (guarded) {
          qz::shieldon = 1;
          qz::shields = 500;
          qz::invis = 500;
          qz::dietoggle = 1;
        }
        qz::alien();
        EXPECT_EQ(qz::die, c.rammed ? 1 : 0);
      }
    }
  }
}

// A visit with alieny N takes N steps, or one when N is 0, and ends in the warp star, which
// leaves the screen as black as it found it.
TEST(Alien, VisitLastsItsLengthAndEndsInTheWarp) {
  struct Case {
    long stay;
    int steps;
  };
  for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{40, 40}}) {
    SCOPED_TRACE(c.stay);
    quietfield();
    alienat(100, 100);
    qz::alieny = c.stay;
    qz::x = 300;
    qz::y = 300;
    int steps = 0;
    while (qz::livalien == 1 && steps < 1000) {
      qz::alien();
      steps++;
      if (steps == 1 && c.stay > 1) {
        EXPECT_GT(pixelsof(15), 0) << "the outline is drawn";
        EXPECT_GT(pixelsof(10), 0) << "the figure is drawn";
      }
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(qz::g, 20);
    EXPECT_EQ(pixelsof(-1), 0);
  }
}

// The idle pause of a thin field counts d down to 0; a full field leaves d alone.
TEST(Alien, IdlesOnAThinField) {
  for (int bubbles : {5, 6}) {
    SCOPED_TRACE(bubbles);
    quietfield();
    alienat(100, 100);
    qz::rockunt = static_cast<qz::Int>(bubbles);
    qz::d = -5;  // the idle loop counts down from 10000 whatever d held: it ends at 0
    qz::alien();
    EXPECT_EQ(qz::d, bubbles < 6 ? 0 : -5);
  }
}

TEST(Alien, EntersSomewhereOnTheFieldWithAVisitAhead) {
  for (std::uint32_t seed = 1; seed <= 200; seed++) {
    SCOPED_TRACE(seed);
    quietfield();
    // three draws: y random(500) + 10, then x the same way, then the visit random(350)
    const std::vector<int> r = qz::test::draws(seed, 3);
    qz::alieninit();
    ASSERT_EQ(qz::aly1, qz::test::scaled(r[0], 500) + 10);
    ASSERT_EQ(qz::alx1, qz::test::scaled(r[1], 500) + 10);
    ASSERT_EQ(qz::alieny, qz::test::scaled(r[2], 350));
    ASSERT_EQ(qz::alx2, qz::alx1 + 10);
    ASSERT_EQ(qz::alx4, qz::alx1 - 5);
    ASSERT_EQ(qz::livalien, 1);
    ASSERT_EQ(qz::dedalien, 0);
    ASSERT_EQ(qz::g, 20);
  }
}

// The entry blanks seven rows across the last alien's place, five pixels either side of it.
TEST(Alien, EntryBlanksTheLastAliensPlace) {
  quietfield();
  alienat(300, 200);
  qz::setcolor(14);
  qz::setlinestyle(0, 0, 1);
  for (int row = 198; row <= 208; row++) qz::line(290, row, 320, row);
  qz::setlinestyle(0, 0, 3);  // whatever was drawn last was thick: the blanking is not
  qz::srand(7);
  qz::alieninit();
  for (int row = 198; row <= 208; row++) {
    for (int col = 290; col <= 320; col++) {
      const bool blanked = row >= 200 && row <= 206 && col >= 295 && col <= 315;
      ASSERT_EQ(qz::host::pixel(col, row), blanked ? 0 : 14) << col << "," << row;
    }
  }
}

// The star's whistle rises from 200 to 3800 Hz after a first silent pass; the waits scale with
// speeder and vanish below 10.
TEST(Alien, WarpTakesItsTimeAndWhistles) {
  struct Case {
    int sound, speeder;
    double ms;
  };
  for (Case c : {Case{1, 0, 200}, Case{0, 0, 0}, Case{1, 600, 1200}, Case{0, 600, 1000},
                 Case{1, 9, 200}, Case{1, 29, 220}}) {
    SCOPED_TRACE(testing::Message() << "sound " << c.sound << " speeder " << c.speeder);
    quietfield();
    alienat(200, 200);
    qz::soundon = static_cast<qz::Int>(c.sound);
    qz::speeder = static_cast<qz::Int>(c.speeder);
    qz::warpalien();
    EXPECT_DOUBLE_EQ(qz::host::clockms(), c.ms);
    EXPECT_EQ(qz::g, 20);
    EXPECT_EQ(pixelsof(-1), 0);
    const auto hz = pitches();
    if (c.sound == 0) {
      EXPECT_TRUE(hz.empty());
      continue;
    }
    std::vector<int> rising;
    for (int i = 1; i < 20; i++) rising.push_back(200 * i);
    EXPECT_EQ(hz, rising);
    const auto all = qz::host::tones();
    const auto first = std::find_if(all.begin(), all.end(), [](auto& t) { return t.hz != 0; });
    EXPECT_DOUBLE_EQ(first->t, 10.0 + c.speeder / 20);
    EXPECT_EQ(all.back().hz, 0);
  }
}

// Twenty stars grown over one another around (alx1 + 5, aly1): the tall points 39 up and down,
// the side points 30 out, the right one doubled a pixel lower. The alien itself has gone.
TEST(Alien, WarpStarAroundTheAliensTop) {
  quietfield();
  alienat(200, 200);
  qz::drawalien();
  const auto grown = qz::test::catchscreen(200);  // the wait after the twentieth star
  qz::warpalien();
  struct Spot {
    int x, y, colour;
  };
  const Spot spots[] = {
      {205, 161, 9}, {205, 160, 0}, {205, 239, 9}, {205, 240, 0}, {175, 200, 9}, {174, 200, 0},
      {235, 200, 9}, {235, 201, 9}, {236, 200, 0}, {212, 191, 9}, {198, 209, 9}, {205, 200, 0},
      {206, 197, 9}, {204, 203, 9}, {201, 201, 0}, {215, 188, 0}, {195, 212, 0},
      // the outer edge of the last star, one point on each of its eight lines
      {209, 176, 9}, {210, 176, 0}, {226, 196, 9}, {227, 196, 0}, {227, 204, 9}, {228, 204, 0},
      {208, 224, 9}, {209, 224, 0}, {202, 224, 9}, {201, 224, 0}, {184, 204, 9}, {183, 204, 0},
      {184, 196, 9}, {183, 196, 0}, {201, 176, 9}, {200, 176, 0},
      // the tall points end in a single pixel
      {204, 239, 0}, {206, 239, 0}, {204, 161, 0}, {206, 161, 0},
  };
  for (const Spot& p : spots) EXPECT_EQ(grown->at(p.x, p.y), p.colour) << p.x << "," << p.y;
  // the heart of the twenty stars, where their inner corners open, pixel by pixel
  const std::vector<std::string> heart{  // from (190, 186)
      ".........bbbbbbbbbbbbb.........",
      ".........bbbbbbbbbbbbb.........",
      ".........bbbbbbbbbbbbb.........",
      "........b.bbbbb.bbbbb.b........",
      "........bb.bbbb.bbbb.bb........",
      ".......bbbbbbbb.bbbbbbbb.......",
      ".....bb.bbbbbbb.bbbbbbb.bb.....",
      "..bbbbbb.bbbbbb.bbbbbb.bbbbbb..",
      "bb.bbbbbb.bbbbb.bbbbb.bbbbbb.bb",
      "bbbbbbbbbb.bbbb.bbbb.bbbbbbbbbb",
      "bbbbbbb.bbb.bbb.bbb.bbbbbbbbbbb",
      "bbbbbbbbbbbbbbb.bb.bbbbbbbbbbbb",
      "bbbbbbbbbbbbb.....bbbbbbbbbbbbb",
      "bbbbbbbbb............bbbbbbbbbb",
      "bbbbbb...................bbbbbb",
      "bbbbbbbbb...............bbbbbbb",
      "bbbbbbbbbbbbb......bbbbbbbbbbbb",
      "bbbbbbbbbbbbbbb.bbbbbbbbbbbbbbb",
      "bbbbbbb.bbb.bbb.bbbbbbbbbbbbbbb",
      "bbbbbbbbbb.bbbb.bbbb.bbbbbbbbbb",
      "bb.bbbbbb.bbbbb.bbbbb.bbb.bbbbb",
      "..bbbbbb.bbbbbb.bbbbbb.bbb.bbb.",
      ".....bb.bbbbbbb.bbbbbbb.bbb....",
      ".......bbbbbbbb.bbbbbbbb.......",
      "........bb.bbbb.bbbb.bb........",
      "........b.bbbbb.bbbbb.b........",
      ".........bbbbbbbbbbbbb.........",
      ".........bbbbbbbbbbbbb.........",
      ".........bbbbbbbbbbbbb.........",
  };
  for (int row = 0; row < 29; row++)
    for (int col = 0; col < 31; col++)
      ASSERT_EQ(grown->at(190 + col, 186 + row) == 9 ? 'b' : '.',
                heart[static_cast<size_t>(row)][static_cast<size_t>(col)])
          << 190 + col << "," << 186 + row;
  EXPECT_EQ(std::count(grown->pixels.begin(), grown->pixels.end(), 15), 0);
  EXPECT_EQ(std::count(grown->pixels.begin(), grown->pixels.end(), 10), 0);
}

TEST(Alien, ExplodesForTwentyPointsAStep) {
  struct Case {
    int step;
    long points;
  };
  // 20 * alienstep is an int: past 32767 it wraps and takes points away
  for (Case c : {Case{5, 100}, Case{6, 120}, Case{12, 240}, Case{1638, 32760},
                 Case{1639, -32756}}) {
    SCOPED_TRACE(c.step);
    quietfield();
    alienat(200, 200);
    qz::dedalien = 1;
    qz::alienstep = static_cast<qz::Int>(c.step);
    qz::score = 1000;
    qz::deadalien();
    EXPECT_EQ(qz::score, 1000 + c.points);
    EXPECT_EQ(qz::livalien, 0);
    EXPECT_EQ(qz::dedalien, 0);
    EXPECT_EQ(qz::alieny, 0);
    EXPECT_EQ(qz::g, 20);
  }
}

// The points are shown before the alien is erased: points that pass the score's limit play
// the extra-life jingle with the struck alien still on the screen.
TEST(Alien, ItsPointsShowBeforeItGoes) {
  quietfield();
  alienat(200, 200);
  qz::drawalien();
  qz::dedalien = 1;
  qz::score = 99950;  // + 100 passes 100000
  const auto& stills = qz::test::film();
  qz::deadalien();
  ASSERT_FALSE(stills.empty());
  EXPECT_EQ(stills[0].at(200, 200), 15) << "the outline, during the jingle's first note";
  EXPECT_EQ(qz::score, 0);
}

// Twenty 5 ms crackles while the disc grows, then the wipe; the disc is gone afterwards.
TEST(Alien, ExplosionTakesItsTime) {
  struct Case {
    int sound, speeder;
    double ms;
  };
  for (Case c : {Case{1, 0, 100}, Case{0, 0, 0}, Case{1, 150, 600}, Case{0, 150, 500},
                 Case{1, 9, 100}}) {
    SCOPED_TRACE(testing::Message() << "sound " << c.sound << " speeder " << c.speeder);
    quietfield();
    alienat(200, 200);
    qz::drawalien();
    qz::soundon = static_cast<qz::Int>(c.sound);
    qz::speeder = static_cast<qz::Int>(c.speeder);
    qz::deadalien();
    EXPECT_DOUBLE_EQ(qz::host::clockms(), c.ms);
    EXPECT_EQ(qz::test::count(pitches(), 1000), c.sound ? 20 : 0);
    if (c.sound == 1 && c.speeder == 0) {  // 1000 Hz for 5 ms with each ring
      std::vector<std::pair<double, int>> crackles;
      for (int i = 0; i < 20; i++) {
        crackles.emplace_back(5 * i, 1000);
        crackles.emplace_back(5 * i + 5, 0);
      }
      EXPECT_EQ(qz::test::timeline(), crackles);
    }
    // only the panel's score remains; the field is black
    for (int row = 170; row < 240; row++)
      for (int col = 170; col < 240; col++) ASSERT_EQ(qz::host::pixel(col, row), 0);
  }
}

// The light green disc grows around the steering point, out to radius 19.
TEST(Alien, ExplosionIsADiscAroundTheSteeringPoint) {
  quietfield();
  alienat(200, 200);
  const auto grown = qz::test::catchscreen(100);  // the wait after the twentieth ring
  qz::deadalien();
  struct Spot {
    int x, y, colour;
  };
  const Spot spots[] = {{207, 204, 10}, {226, 204, 10}, {227, 204, 0}, {188, 204, 10},
                        {187, 204, 0},  {207, 185, 10}, {207, 184, 0}, {207, 223, 10},
                        {207, 224, 0}};
  for (const Spot& p : spots) EXPECT_EQ(grown->at(p.x, p.y), p.colour) << p.x << "," << p.y;
}

// An alien that leaves or dies in step 6 can be followed by a new one in step 7 of the same
// frame: with alienstep at 1000 every draw lets one in.
TEST(Alien, ANewOneCanComeInTheFrameTheLastOneGoes) {
  for (bool shot : {false, true}) {
    SCOPED_TRACE(shot ? "shot" : "its visit over");
    quietfield();
    qz::alienstep = 1000;
    alienat(200, 200);
    qz::x = 400;
    qz::y = 400;
    if (shot) qz::dedalien = 1;
    if (!shot) qz::alieny = 1;
    qz::visitors();
    EXPECT_EQ(qz::livalien, 1);
    EXPECT_EQ(qz::dedalien, 0);
    EXPECT_GT(qz::alieny, 0) << "a new visit ahead";
    EXPECT_EQ(qz::score, shot ? 20000 : 0);
  }
}

// Struck in the step that ends its visit: it warps away and still explodes for its points.
TEST(Alien, StruckAsItsVisitEndsStillScores) {
  quietfield();
  alienat(200, 200);
  qz::alieny = 1;
  qz::dedalien = 1;
  qz::x = 400;
  qz::y = 400;
  qz::visitors();
  EXPECT_EQ(qz::score, 100);
  EXPECT_EQ(qz::dedalien, 0);
}
