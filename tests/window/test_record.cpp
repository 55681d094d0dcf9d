// Recording: a game played from a key script and recorded with --record plays again, frame for
// frame, from the recording alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "support/harness.h"

namespace {

using qz::test::Scratch;

// Seed 2: thrusting now and then, the ship loses its last life in frame 362. Frame 362 reads
// "w"; "b" and "c" are still waiting when the death sequence throws away what is waiting. The
// menu that follows in the same frame reads "i" (two instruction pages: "x", "y") and "p". The
// second game pauses for an extra life, reads an arrow key (0, then its scan code in the next
// frame), ends with Escape, and the menu quits.
std::string game() {
  std::string s = "1 p\n";
  for (int f = 5; f < 361; f += 40) s += std::to_string(f) + " a\n";
  return s +
         "362 w\n362 b\n362 c\n362+ i\n362+ x\n362+ y\n362+ p\n"
         "370 p\n370+ m\n380 up\n385 .\n390 esc\n390+ q\n";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eol = text.find('\n', pos);
    out.push_back(text.substr(pos, eol - pos));
    pos = eol == std::string::npos ? text.size() : eol + 1;
  }
  return out;
}

struct RecordCase {
  const char* what;
  std::vector<std::string> seed;  // given to the recording run
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

class Recording : public testing::TestWithParam<RecordCase> {};

TEST_P(Recording, ReplaysTheSameGameFromTheRecordingAlone) {
  Scratch s;
  const std::string keys = s.write("game.keys", game());
  std::vector<std::string> args{"--headless", "--keys", keys, "--trace", s.path("first.jsonl"),
                                "--record", s.path("rec.keys")};
  args.insert(args.end(), GetParam().seed.begin(), GetParam().seed.end());
  const auto first = qz::test::run(args);
  ASSERT_EQ(first.status, 0) << first.err;

  const auto rec = lines(qz::test::readfile(s.path("rec.keys")));
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec[0].rfind("# seed ", 0), 0u) << rec[0];
  if (!GetParam().seed.empty()) {
    EXPECT_EQ(rec[0], "# seed " + GetParam().seed[1]);
  }

  const auto replay = qz::test::run({"--headless", "--keys", s.path("rec.keys"), "--trace",
                                     s.path("again.jsonl")});
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(qz::test::readfile(s.path("again.jsonl")), qz::test::readfile(s.path("first.jsonl")));
}

INSTANTIATE_TEST_SUITE_P(Seeds, Recording,
                         testing::Values(RecordCase{"chosen", {"--seed", "2"}},
                                         RecordCase{"fromthecalendar", {}}),
                         [](const auto& info) { return std::string(info.param.what); });

// What the recording says: the menu's keys before the first frame are frame 0's; a key the
// death sequence threw away is not there; the keys that the pause and the menu read after a
// frame's own read are F+ keys; an arrow is one key.
TEST(Recording, WritesTheKeysWhereTheGameReadThem) {
  Scratch s;
  const std::string keys = s.write("game.keys", game());
  const auto r = qz::test::run({"--headless", "--seed", "2", "--keys", keys, "--trace",
                                s.path("t.jsonl"), "--record", s.path("rec.keys")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The fixture does what it says: the last life goes in frame 362 and a new game begins.
  const auto frames = qz::test::readtrace(s.path("t.jsonl"));
  ASSERT_GT(frames.size(), 363u);
  EXPECT_EQ(frames[360]["die"], 1);   // frame 361
  EXPECT_EQ(frames[361]["k"], 'w');   // frame 362
  EXPECT_EQ(frames[362]["man"], 9);   // frame 363: the first of the new game

  auto rec = lines(qz::test::readfile(s.path("rec.keys")));
  rec.erase(std::remove_if(rec.begin(), rec.end(),
                           [](const std::string& l) { return l.empty() || l[0] == '#'; }),
            rec.end());
  std::vector<std::string> want{"0+ p"};
  for (int f = 5; f < 361; f += 40) want.push_back(std::to_string(f) + " a");
  for (const char* k : {"362 w", "362+ i", "362+ x", "362+ y", "362+ p", "370 p", "370+ m",
                        "380 up", "385 .", "390 esc", "390+ q"})
    want.push_back(k);
  EXPECT_EQ(rec, want);
}

// A hand-written script whose menu keys follow a lost last life in the same frame: the death
// sequence's flush must not take them.
TEST(Recording, KeysAfterAFramesReadWaitForTheGameToAsk) {
  Scratch s;
  std::string text = "1 p\n";
  for (int f = 5; f < 361; f += 40) text += std::to_string(f) + " a\n";
  text += "362+ d\n362+ 1\n362+ 2\n362+ 3\n362+ 4\n362+ 5\n362+ 6\n";  // six keys defined
  const auto r = qz::test::run({"--headless", "--seed", "2", "--keys", s.write("k", text),
                                "--trace", s.path("t.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = qz::test::readtrace(s.path("t.jsonl"));
  ASSERT_EQ(frames.size(), 362u);
  EXPECT_EQ(frames.back()["man"], 10);  // the game ended in its last frame
  // The menu then defined the keys (the run ends as the menu waits for its next key).
  EXPECT_EQ(qz::keyleft, '1');
  EXPECT_EQ(qz::keyfire, '6');
}

TEST(Recording, AFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  Scratch s;
  const auto r = qz::test::run({"--headless", "--record", s.path("")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
  const auto r2 = qz::test::run({"--headless", "--record", s.path("no/such/folder/rec.keys")});
  EXPECT_EQ(r2.status, 2);
  EXPECT_NE(r2.err.find("rec.keys"), std::string::npos) << r2.err;
}

}  // namespace
