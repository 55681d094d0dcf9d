// Level set-up and the side panel: the bubbles of each level, the panel's texts, the score's
// limit and the life count with its cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/field.h"
#include "game/game.h"
#include "game/game_state.h"
#include "gameplay/fixture.h"
#include "support/harness.h"
#include "platform/host.h"
#include "platform/services.h"
#include "support/session.h"

using qz::test::cells;

namespace {
std::string row80(std::string s) {
  s.resize(80, ' ');
  return s;
}
}  // namespace
using qz::test::toneswith;

TEST(Level, BubblesPerLevelInARowAlongTheTop) {
  struct Case {
    int level, bubbles;
  };
  for (Case c : {Case{1, 4}, Case{2, 5}, Case{3, 5}, Case{4, 6}, Case{11, 9}, Case{12, 10},
                 Case{40, 10}}) {
    SCOPED_TRACE(c.level);
    qz::test::starttest();
    for (int i = 0; i < 40; i++) qz::stat[i] = 20;  // left over from the level before
    qz::level = static_cast<qz::Int>(c.level);
    // four draws a bubble: x negative on a 1, y negative on a 0, then the speeds random(5) + 5
    const std::vector<int> r = qz::test::draws(static_cast<std::uint32_t>(c.level), 40);
    qz::initfield();
    EXPECT_EQ(qz::rockunt, c.bubbles);
    EXPECT_EQ(qz::f, 5) << "the shot slots' loop leaves its counter";
    for (int i = 0; i < 40; i++) {
      if (i >= c.bubbles) {
        EXPECT_EQ(qz::stat[i], 0) << "slot " << i;
        continue;
      }
      EXPECT_EQ(qz::stat[i], 40);
      EXPECT_EQ(qz::a[i], 70 * i + 20);
      EXPECT_EQ(qz::b[i], 30);
      int vx = qz::test::scaled(r[4 * i + 2], 5) + 5, vy = qz::test::scaled(r[4 * i + 3], 5) + 5;
      if (qz::test::scaled(r[4 * i], 2) == 1) vx = -vx;
      if (qz::test::scaled(r[4 * i + 1], 2) == 0) vy = -vy;
      EXPECT_EQ(qz::aa[i], vx) << "slot " << i;
      EXPECT_EQ(qz::bb[i], vy) << "slot " << i;
    }
  }
}

TEST(Level, SetUpResetsShipShotsAndAlienButKeepsProtections) {
  qz::test::starttest();
  qz::x = 17;
  qz::y = 401;
  qz::xx = 6;
  qz::yy = -4;
  qz::p = 6;
  qz::die = 1;
  qz::fc[3] = 12;
  qz::fircount = 1;
  qz::warptoggle = 1;
  qz::livalien = 1;
  qz::alieny = 300;
  qz::invis = 400;
  qz::dietoggle = 1;
  qz::shields = 500;
  qz::shieldon = 1;
  qz::sflag = -3.0f;
  qz::cflag = 6.5f;
  qz::initfield();
  EXPECT_EQ(qz::x, 275);
  EXPECT_EQ(qz::y, 200);
  EXPECT_EQ(qz::xx, 0);
  EXPECT_EQ(qz::yy, 0);
  EXPECT_EQ(qz::p, 1);
  EXPECT_EQ(qz::die, 0);
  EXPECT_EQ(qz::fc[3], 0);
  EXPECT_EQ(qz::fircount, 0);
  EXPECT_EQ(qz::warptoggle, 0);
  EXPECT_EQ(qz::livalien, 0);
  EXPECT_EQ(qz::alieny, 0);
  EXPECT_EQ(qz::sflag, 20.0f);
  EXPECT_EQ(qz::cflag, 4.0f);
  EXPECT_EQ(qz::invis, 400);
  EXPECT_EQ(qz::dietoggle, 1);
  EXPECT_EQ(qz::shields, 500);
  EXPECT_EQ(qz::shieldon, 1);
}

// A cleared field: the message, one more level, 500 points and a life, shown on the panel for
// the 1500 ms of the wait; then the new level, whose showing of the lives takes the life back.
TEST(Level, WarpToNextLevel) {
  for (int sound : {1, 0}) {
    SCOPED_TRACE(sound);
    qz::test::starttest();
    qz::soundon = static_cast<qz::Int>(sound);
    qz::level = 3;
    qz::score = 1000;
    qz::alienstep = 7;
    qz::initfield();
    qz::man = 5;
    qz::rockunt = 0;
    for (int i = 0; i < 40; i++) qz::stat[i] = 0;
    const auto& stills = qz::test::film();
    const double start = qz::host::clockms();
    qz::nextlevel();
    ASSERT_FALSE(stills.empty());
    const auto& wait = stills.back();  // the last wait is the message's
    EXPECT_DOUBLE_EQ(qz::host::clockms() - wait.ms, 1500);
    if (sound == 0) {
      EXPECT_DOUBLE_EQ(wait.ms, start) << "the jingle is all that comes before";
    }
    EXPECT_EQ(wait.console[19].substr(77, 2), "6 ") << "the extra life shown";
    EXPECT_EQ(wait.console[17].substr(74, 6), "1500  ");
    // the message in size 3 from (150, 150): its white spans exactly this box
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int py = 0; py < 480; py++)
      for (int px = 0; px < 560; px++)
        if (wait.at(px, py) == 15) {
          left = std::min(left, px), right = std::max(right, px);
          top = std::min(top, py), bottom = std::max(bottom, py);
        }
    EXPECT_EQ(left, 151);
    EXPECT_EQ(right, 435);
    EXPECT_EQ(top, 150);
    EXPECT_EQ(bottom, 174);
    EXPECT_EQ(qz::host::texts().back(), "Warp To Next Level");
    EXPECT_EQ(qz::level, 4);
    EXPECT_EQ(qz::score, 1500);
    EXPECT_EQ(qz::alienstep, 8);
    EXPECT_EQ(qz::man, 5);
    EXPECT_EQ(cells(78, 20, 2), "5 ");
    EXPECT_EQ(qz::rockunt, 6);
    for (int py = 150; py < 190; py++)
      for (int px = 150; px < 450; px++) ASSERT_EQ(qz::host::pixel(px, py), 0) << "cleared";
  }
}

TEST(Panel, TextsStandAtTheirCells) {
  qz::test::starttest();
  qz::level = 12;
  qz::score = 4321;
  qz::initfield();
  struct Case {
    int col, row;
    const char* text;
  };
  std::vector<std::string> rows(30, std::string(80, ' '));
  for (Case c : {Case{73, 5, "Quazzles"}, Case{73, 7, "   By"}, Case{73, 9, "  Jorn"},
                 Case{73, 10, " Vekser"}, Case{72, 14, "ESC=QUIT"}, Case{75, 17, "SCORE"},
                 Case{75, 18, "4321  "}, Case{78, 20, "8  "}, Case{75, 23, "LEVEL"},
                 Case{77, 24, "12"}}) {
    EXPECT_EQ(cells(c.col, c.row, static_cast<int>(std::string(c.text).size())), c.text)
        << "row " << c.row;
    rows[static_cast<size_t>(c.row - 1)].replace(static_cast<size_t>(c.col - 1),
                                                 std::string(c.text).size(), c.text);
  }
  // and nothing else anywhere on the console
  for (int row = 1; row <= 30; row++)
    EXPECT_EQ(qz::host::consoleline(row), rows[static_cast<size_t>(row - 1)]) << "row " << row;
  // nothing else on the screen's text, and the field itself is left to the game
  EXPECT_EQ(cells(1, 5, 72), std::string(72, ' '));
  // the lives icon: a small white ship pointing up beside the count
  EXPECT_EQ(qz::host::pixel(600, 300), 15);
  EXPECT_EQ(qz::host::pixel(608, 320), 15);
  EXPECT_EQ(qz::host::pixel(592, 320), 15);
  EXPECT_EQ(qz::host::pixel(600, 320), 15);
  EXPECT_EQ(qz::host::pixel(600, 310), 0);
  const std::vector<std::string> icon{
      "........W........",  // y 300, from x 592
      "........W........", ".......W.W.......", ".......W.W.......", "......W...W......",
      "......W...W......", "......W...W......", ".....W.....W.....", ".....W.....W.....",
      "....W.......W....", "....W.......W....", "....W.......W....", "...W.........W...",
      "...W.........W...", "..W...........W..", "..W...........W..", "..W...........W..",
      ".W.............W.", ".W.............W.", "W...............W", "WWWWWWWWWWWWWWWWW",
  };
  EXPECT_EQ(qz::test::picture(592, 300, 608, 320, "...............W"), icon);
  // a bubble passing over the panel may wipe it; every change of the count draws it again
  qz::setcolor(0);
  for (int py = 300; py <= 320; py++) {
    qz::line(590, static_cast<qz::Int>(py), 610, static_cast<qz::Int>(py));
  }
  qz::manbox();
  EXPECT_EQ(qz::test::picture(592, 300, 608, 320, "...............W"), icon);
}

TEST(Panel, ScoreBlanksTheDigitsOfALongerOldScore) {
  struct Case {
    long before, after;
    const char* shown;
  };
  for (Case c : {Case{123456, 7, "7     "}, Case{99999, 100000, "100000"}, Case{100000, 85, "85    "},
                 Case{0, 40, "40    "}, Case{100000, -5, "-5    "}, Case{0, -32756, "-32756"},
                 Case{100000, 0, "0     "}, Case{100000, 7, "7     "}, Case{-32756, 12, "12    "},
                 Case{100000, 9, "9     "}, Case{100000, 95, "95    "}}) {
    SCOPED_TRACE(c.after);
    qz::test::starttest();
    qz::score = c.before;
    qz::scorebox();
    qz::gotoxy(1, 19);
    qz::print("#");  // something at the start of the next row
    qz::score = c.after;
    qz::scorebox();
    EXPECT_EQ(cells(75, 18, 6), c.shown);
    EXPECT_EQ(cells(75, 17, 5), "SCORE");
    // the blanks end at the last column: nothing spills onto the next row
    EXPECT_EQ(cells(1, 19, 80), row80("#"));
  }
}

TEST(Panel, ScoreLimitTurnsIntoLives) {
  struct Case {
    long score;
    long shown;
    int manafter;
    int jingles;
  };
  for (Case c : {Case{99999, 99999, 20, 0}, Case{100000, 100000, 20, 0},
                 Case{100001, 0, 41, 1}, Case{100520, 0, 41, 1}}) {
    SCOPED_TRACE(c.score);
    qz::test::starttest();
    qz::man = 20;
    qz::score = c.score;
    qz::scorebox();
    EXPECT_EQ(qz::score, c.shown);
    EXPECT_EQ(qz::man, c.manafter);
    EXPECT_EQ(toneswith(200), c.jingles);  // the jingle's third note
    EXPECT_EQ(std::stol(cells(75, 18, 6)), c.shown);
    if (c.jingles) {
      EXPECT_EQ(cells(78, 20, 2), "41") << "the lives shown with all 21 added";
    }
  }
}

TEST(Panel, LifeCountIsCappedAndBlanksItsOldDigit) {
  struct Case {
    int man;
    void (*op)();
    int after;
    const char* shown;
  };
  for (Case c : {Case{98, qz::freeman, 97, "97 "}, Case{97, qz::freeman, 97, "97 "},
                 Case{96, qz::freeman, 97, "97 "}, Case{500, qz::manbox, 97, "97 "},
                 Case{11, qz::manbox, 10, "10 "}, Case{1, qz::manbox, 0, "0  "},
                 Case{0, qz::manbox, -1, "-1 "}}) {
    SCOPED_TRACE(c.man);
    qz::test::starttest();
    qz::man = 11;
    qz::manbox();  // "10 " on the panel first
    qz::man = static_cast<qz::Int>(c.man);
    c.op();
    EXPECT_EQ(qz::man, c.after);
    EXPECT_EQ(cells(78, 20, 3), c.shown);
  }
  // from 10 down to 9 the second digit goes
  qz::test::starttest();
  qz::man = 11;
  qz::manbox();
  qz::manbox();
  EXPECT_EQ(cells(78, 20, 3), "9  ");
}

TEST(Panel, ExtraLifeJingleOnlyWithSound) {
  for (int soundon : {1, 0}) {
    qz::test::starttest();
    qz::soundon = static_cast<qz::Int>(soundon);
    qz::man = 5;
    qz::freeman();
    EXPECT_EQ(qz::man, 6);
    const auto t = qz::host::tones();
    if (soundon == 0) {
      EXPECT_TRUE(t.empty());
      continue;
    }
    ASSERT_EQ(t.size(), 5u);
    const int hz[] = {500, 1000, 200, 1500, 0};
    const double at[] = {0, 50, 100, 150, 250};
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(t[i].hz, hz[i]);
      EXPECT_DOUBLE_EQ(t[i].t, at[i]);
    }
  }
}

TEST(Lives, FirstGameLaterGameAndLevelAdvance) {
  // The first game of a run shows 8; one after a game over starts from 10 and shows 9.
  struct Case {
    int man, shown;
  };
  for (Case c : {Case{9, 8}, Case{10, 9}}) {
    qz::test::starttest();
    qz::man = static_cast<qz::Int>(c.man);
    qz::initfield();
    EXPECT_EQ(qz::man, c.shown);
    EXPECT_EQ(std::stoi(cells(78, 20, 3)), c.shown);

    // clearing the level gives one life for the wait and takes it back with the new level
    qz::rockunt = 0;
    const qz::Long score = qz::score;
    qz::nextlevel();
    EXPECT_EQ(qz::man, c.shown);
    EXPECT_EQ(std::stoi(cells(78, 20, 3)), c.shown);
    EXPECT_EQ(qz::level, 2);
    EXPECT_EQ(qz::rockunt, 5);
    EXPECT_EQ(qz::score, score + 500);
    EXPECT_EQ(cells(75, 18, 6), "500   ");
  }
}
