#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend_test.h"

using qz::test::Played;
using qz::test::playscript;

TEST(FrontEndInPlay, RedefinedKeysTurnTheShip) {
  // j and l take over the turns; the old right key "." does nothing any more.
  Played r = playscript({"1 d", "1 j", "1 l", "1 a", "1 z", "1 x", "1 space", "1 p",
                         "2 l", "3 .", "4 j", "5 j", "6 ,"},
                        {"--frames", "6"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.trace.size(), 6u);
  const int keys[] = {0, 'l', '.', 'j', 'j', ','};
  const int dirs[] = {1, 2, 2, 1, 8, 8};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    EXPECT_EQ(r.trace[i]["keyleft"], 'j');
    EXPECT_EQ(r.trace[i]["keyright"], 'l');
    EXPECT_EQ(r.trace[i]["k"], keys[i]);
    EXPECT_EQ(r.trace[i]["p"], dirs[i]);
  }
}

// Up at "Left" gives Left the code 0 and Right the 72 of Up. Idle frames leave the ship alone;
// Up pressed in play, read as 0 and then 72, turns it left and back right.
TEST(FrontEndInPlay, AnArrowAtDefineKeysActsOnlyWhenPressed) {
  Played r = playscript({"1 d", "1 up", "1 b", "1 c", "1 e", "1 f", "1 p", "7 up"},
                        {"--frames", "9"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.trace.size(), 9u);
  const int keys[] = {0, 0, 0, 0, 0, 0, 0, 72, 0};
  const int dirs[] = {1, 1, 1, 1, 1, 1, 8, 1, 1};
  for (size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    EXPECT_EQ(r.trace[i]["keyleft"], 0);
    EXPECT_EQ(r.trace[i]["keyright"], 72);
    EXPECT_EQ(r.trace[i]["k"], keys[i]);
    EXPECT_EQ(r.trace[i]["p"], dirs[i]);
    EXPECT_EQ(r.trace[i]["x"], 275);
    EXPECT_EQ(r.trace[i]["y"], 200);
  }
}

TEST(FrontEndInPlay, TheSpeedSetInTheMenuPacesTheFrames) {
  Played r = playscript({"1 c", "1 3", "1 0", "1 0", "1 enter", "1 p"}, {"--frames", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.trace.size(), 3u);
  EXPECT_EQ(r.trace[0]["speeder"], 300);
  EXPECT_EQ(r.trace[2]["t"] - r.trace[1]["t"], 66 + 300) << "the base frame, then the speed's wait";
}

// Escape takes every life, but its frame still moves the shots and the bubbles before the
// game ends in it.
TEST(FrontEndInPlay, EscapeStillMovesTheShotsAndTheBubbles) {
  Played r = playscript({"1 p", "3 space", "4 esc"}, {"--frames", "4"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.trace.size(), 4u);
  const auto& before = r.trace[2];
  const auto& last = r.trace[3];
  EXPECT_EQ(last["k"], 27);
  EXPECT_EQ(last["endofgame"], 1);
  ASSERT_EQ(before["fircount"], 1);
  EXPECT_EQ(last.at("m").nums()[0], before.at("m").nums()[0] + before.at("mm").nums()[0]);
  const auto a0 = before.at("a").nums(), aa = before.at("aa").nums(), a1 = last.at("a").nums();
  const auto b0 = before.at("b").nums(), bb = before.at("bb").nums(), b1 = last.at("b").nums();
  for (size_t i = 0; i < 4; ++i) {
    double xa = a0[i] + aa[i], yb = b0[i] + bb[i];
    if (xa < 5) xa = 540;
    if (xa > 540) xa = 5;
    if (yb < 5) yb = 450;
    if (yb > 450) yb = 5;
    EXPECT_EQ(a1[i], xa) << "bubble " << i;
    EXPECT_EQ(b1[i], yb) << "bubble " << i;
  }
}

TEST(FrontEndInPlay, AGameAfterAGameOverStartsFromTenLives) {
  const std::set<std::string> messages = {"GAME OVER", "YOU  SUCK", "BAD LIFE?",   "YOU DIED!",
                                          "HA HA HA!", "GET  LOST", "DEAD AGAIN?", "D E A T H !",
                                          " R. I. P."};
  // A key stamped with the frame of an Escape would be typed with it and thrown away by the
  // menu, so each new game's "p" carries the next frame's number.
  struct Case {
    const char* what;
    std::vector<std::string> script;
    size_t frames;
    int man;            // at the end of the last frame
    const char* shown;  // the lives at cell (78, 20)
  };
  const Case cases[] = {
      {"the first game shows 8", {"1 p"}, 1, 8, "8 "},
      {"after Escape the next game shows 9", {"1 p", "1 esc", "2 p"}, 2, 9, "9 "},
      {"and so after two game overs", {"1 p", "1 esc", "2 p", "2 esc", "3 p"}, 3, 9, "9 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Played r = playscript(c.script, {"--frames", std::to_string(c.frames)});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.trace.size(), c.frames);
    const auto& last = r.trace.back();
    EXPECT_EQ(last["man"], c.man);
    EXPECT_EQ(last["score"], 0);
    EXPECT_EQ(last["level"], 1);
    EXPECT_EQ(last["endofgame"], 0);
    ASSERT_EQ(r.console.size(), 30u);
    EXPECT_EQ(r.row(20).substr(77, 2), c.shown);
    for (size_t i = 0; i + 1 < r.trace.size(); ++i) {
      // each game over ends its frame with one message and a reset count
      EXPECT_EQ(r.trace[i]["endofgame"], 1);
      EXPECT_EQ(r.trace[i]["man"], 10);
      const auto& texts = r.trace[i].at("texts").list();
      ASSERT_FALSE(texts.empty());
      EXPECT_TRUE(messages.count(texts.back().str())) << texts.back().str();
    }
  }
}
