// Whole games through the headless backend: a key script, the trace, and the counts that must
// stay true from frame to frame.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace {

std::string script(int frames) {
  // play from the menu, then fire every third frame, turn every seventh, thrust now and then
  std::string s = "1 p\n";
  for (int fr = 2; fr <= frames; fr++) {
    if (fr % 3 == 0) s += std::to_string(fr) + " space\n";
    if (fr % 7 == 0) s += std::to_string(fr) + (fr % 14 == 0 ? " ,\n" : " .\n");
    if (fr % 50 == 0) s += std::to_string(fr) + " a\n";
    if (fr % 97 == 0) s += std::to_string(fr) + " z\n";
    if (fr % 400 == 0) s += std::to_string(fr) + " x\n";
  }
  return s;
}

int live(const qz::test::Frame& fr, const char* name) {
  int count = 0;
  for (double v : fr.at(name).nums()) count += v != 0;
  return count;
}

}  // namespace

TEST(Play, CountsStayTrueThroughAScriptedGame) {
  qz::test::Scratch dir;
  const std::string keys = dir.write("keys.txt", script(3000));
  const std::string trace = dir.path("trace.jsonl");
  // after the game over the menu takes the script's keys until none is left, and the run ends;
  // with this seed the first level is cleared on the way
  const auto r = qz::test::run({"--headless", "--seed", "24", "--keys", keys, "--trace", trace,
                                "--frames", "3000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = qz::test::readtrace(trace);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0]["level"], 1);
  EXPECT_EQ(frames[0]["man"], 8);
  EXPECT_EQ(frames[0]["rockunt"], 4);
  int hits = 0, deaths = 0, advances = 0;
  bool over = false;
  for (size_t i = 0; i < frames.size() && !over; i++) {
    const auto& fr = frames[i];
    SCOPED_TRACE(fr["frame"]);
    over = fr["endofgame"] == 1;
    if (over) break;  // the game over puts the counts back its own way
    ASSERT_EQ(fr["fircount"], live(fr, "fc"));
    ASSERT_EQ(fr["rockunt"], live(fr, "stat"));
    ASSERT_GE(fr["man"], 1);
    ASSERT_LE(fr["man"], 97);
    ASSERT_EQ(static_cast<long>(fr["score"]) % 5, 0);
    for (double s : fr.at("stat").nums()) ASSERT_TRUE(s == 0 || s == 10 || s == 20 || s == 40);
    if (i > 0) {
      hits += fr["score"] > frames[i - 1]["score"];
      deaths += fr["man"] == frames[i - 1]["man"] - 1;
      const auto& before = frames[i - 1];
      const int advanced = before["rockunt"] == 0 ? 1 : 0;
      advances += advanced;
      ASSERT_EQ(fr["level"], before["level"] + advanced);
      ASSERT_EQ(fr["alienstep"], before["alienstep"] + advanced);
      if (advanced) {
        EXPECT_GE(fr["t"] - before["t"], 1500 + 66) << "the message's wait";
        EXPECT_GE(fr["score"], before["score"] + 500);
        EXPECT_GE(fr["man"], before["man"]) << "the level's life, taken back when shown";
      }
    }
  }
  EXPECT_TRUE(over) << "the lives ran out";
  EXPECT_GT(hits, 0);
  EXPECT_GT(deaths, 0);
  EXPECT_GT(advances, 0);
}

TEST(Play, LaterGameStartsWithOneLifeMore) {
  qz::test::Scratch dir;
  const std::string keys = dir.write("keys.txt", "1 p\n3 esc\n4 p\n");
  const std::string trace = dir.path("trace.jsonl");
  const auto r = qz::test::run({"--headless", "--seed", "1", "--keys", keys, "--trace", trace,
                                "--frames", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = qz::test::readtrace(trace);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0]["man"], 8);  // the first game of the run
  EXPECT_EQ(frames[2]["endofgame"], 1);
  EXPECT_EQ(frames[3]["man"], 9);  // after a game over
  EXPECT_EQ(frames[3]["level"], 1);
  EXPECT_EQ(frames[3]["rockunt"], 4);
}
