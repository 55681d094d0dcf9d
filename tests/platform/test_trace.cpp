/*
 * Runs the game inside this process with a script of keys and a trace file, then holds each line
 * of the trace against what the program itself still has in memory: its global variables, the
 * speaker's list of tones and the screen's list of texts. That works only because the run leaves
 * this state standing, so a test must look at it before another run. The OutFile tests stand apart
 * and check when a written file appears under its name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/host.h"
#include "platform/harness/outfile.h"
#include "platform/core/screen/screen.h"
#include "support/harness.h"

namespace {

using qz::test::Scratch;
using qz::Char;
using qz::Float;
using qz::Int;
using qz::Long;

struct Traced {
  int status;
  std::vector<qz::test::Frame> frames;
};

// The seed is fixed, so what a test sees depends only on its keys and its number of frames.
Traced tracedrun(const Scratch& s, const std::string& keys, int frames) {
  const std::string script = s.write("keys.txt", keys);
  const std::string trace = s.path("t.jsonl");
  const auto r = qz::test::run({"--headless", "--seed", "5", "--keys", script, "--frames",
                                std::to_string(frames), "--trace", trace});
  return {r.status, qz::test::readtrace(trace)};
}

TEST(Trace, EveryVariableAtTheEndOfEachPass) {
  Scratch s;
  const auto t = tracedrun(s, "1 p\n", 12);
  ASSERT_EQ(t.status, 0);
  ASSERT_EQ(t.frames.size(), 12u);
  const auto& last = t.frames.back();
  // The run ended as frame 12 ended, so the state is still that of the last line.
#define QZ_CHECK_SCALAR(ty, nm, init) \
  EXPECT_EQ(static_cast<ty>(last[#nm]), ::qz::nm) << #nm;
// The trace holds `us` entries of an array, which may be fewer than its declared `sz`. The size is
// asserted first because the loop takes its bound from the trace and indexes the real array with
// it.
#define QZ_CHECK_ARRAY(ty, nm, sz, us)                                  \
  {                                                                     \
    const auto vals = last.at(#nm).nums();                              \
    ASSERT_EQ(vals.size(), std::size_t{us}) << #nm;                     \
    for (std::size_t j = 0; j < vals.size(); ++j) {                     \
      EXPECT_EQ(static_cast<ty>(vals[j]), ::qz::nm[j]) << #nm << j;     \
    }                                                                   \
  }
  QZ_SCALARS(QZ_CHECK_SCALAR)
  QZ_ARRAYS(QZ_CHECK_ARRAY)
#undef QZ_CHECK_SCALAR
#undef QZ_CHECK_ARRAY
  EXPECT_EQ(last.at("pollfill").nums(), (std::vector<double>{0, 0, 750, 0, 750, 750, 0, 750}));
  // the entries the game uses: 5 shots, 40 bubbles, 9 sparks, 30 places of a jump
  for (const auto& [name, used] : {std::pair{"n", 5}, std::pair{"fc", 5}, std::pair{"a", 40},
                                   std::pair{"stat", 40}, std::pair{"bb", 40}, std::pair{"srx", 9},
                                   std::pair{"syy", 9}, std::pair{"h3", 30}, std::pair{"h4", 30}})
    EXPECT_EQ(last.at(name).nums().size(), static_cast<std::size_t>(used)) << name;
}

TEST(Trace, TonesAndTextsEachAppearOnceInTheLineOfTheirPass) {
  Scratch s;
  const auto t = tracedrun(s, "1 p\n", 40);
  ASSERT_EQ(t.status, 0);
  std::vector<qz::host::Tone> tones;
  std::vector<std::string> texts;
  double before = 0;
  for (const auto& f : t.frames) {
    for (const auto& tone : f.at("tones").list()) {
      const auto pair = tone.nums();
      ASSERT_EQ(pair.size(), 2u);
      // A tone belongs to the pass that made it: no earlier than the end of the frame before, no
      // later than the end of its own. Both ends count, so equal times pass.
      EXPECT_GE(pair[0], before);
      EXPECT_LE(pair[0], f["t"]);
      tones.push_back({pair[0], static_cast<int>(pair[1])});
    }
    for (const auto& text : f.at("texts").list()) texts.push_back(text.str());
    before = f["t"];
  }
  // What the speaker and the screen recorded over the whole run, from before the first frame.
  const auto all = qz::host::tones();
  ASSERT_FALSE(all.empty());
  // Tones from before the first traced one are skipped. If the speaker has 10 and two came
  // earlier, first is 2 and the trace must hold exactly the other 8.
  std::size_t first = 0;
  while (first < all.size() && all[first].t < tones.front().t) first++;
  ASSERT_EQ(all.size() - first, tones.size());
  int ticks = 0;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].t, all[first + i].t) << i;
    EXPECT_EQ(tones[i].hz, all[first + i].hz) << i;
    ticks += tones[i].hz == 100;
  }
  // 40 frames have room for about 8 beats, so 6 leaves some slack.
  EXPECT_GE(ticks, 6);  // the heartbeat, every fifth frame
  const auto& drawn = qz::platform::outtexts();
  // Needed before the next line, which steps back texts.size() from the end: the traced texts must
  // be the last ones drawn, in the same order.
  ASSERT_GE(drawn.size(), texts.size());
  EXPECT_TRUE(std::equal(texts.begin(), texts.end(), drawn.end() - texts.size()));
}

TEST(Trace, FloatsAreExactNumbers) {
  Scratch s;
  const auto t = tracedrun(s, "1 p\n", 3);
  ASSERT_EQ(t.status, 0);
  EXPECT_EQ(t.frames[0]["sflag"], 16.0);
  // Frame index 2 is the last of three, so the global still has its value; the number in the trace
  // must give back the very same float.
  EXPECT_EQ(static_cast<float>(t.frames[2]["sflag"]), qz::sflag);
  EXPECT_EQ(t.frames[0]["keyfire"], 32.0);  // chars are their codes
}

TEST(OutFile, NothingUnderTheNameUntilItIsWhole) {
  Scratch s;
  const std::string name = s.write("out.txt", "old");
  qz::platform::OutFile f;
  std::string error;
  ASSERT_TRUE(f.open(name, error)) << error;
  ASSERT_TRUE(f.write("new and longer"));
  EXPECT_EQ(qz::test::readfile(name), "old");
  ASSERT_TRUE(f.commit(error)) << error;
  EXPECT_EQ(qz::test::readfile(name), "new and longer");
}

TEST(OutFile, AFailedWriteLeavesNoFile) {
  Scratch s;
  std::filesystem::create_directory(s.path("dir"));
  const std::string name = s.path("dir/t.jsonl");
  qz::platform::OutFile f;
  std::string error;
  ASSERT_TRUE(f.open(name, error)) << error;
  // The result is not checked here, as the failure has to show in commit at the latest, with the
  // file's name in the message.
  f.write("{\"frame\":1}\n");
  std::filesystem::remove_all(s.path("dir"));  // the folder goes while the run is writing
  EXPECT_FALSE(f.commit(error));
  EXPECT_NE(error.find(name), std::string::npos) << error;
  EXPECT_FALSE(qz::test::exists(name));
  // A file dropped unfinished leaves nothing behind either.
  {
    qz::platform::OutFile g;
    ASSERT_TRUE(g.open(s.path("x.txt"), error)) << error;
    g.write("half");
  }
  // With "dir" removed above, an empty folder proves that the dropped g left neither x.txt nor a
  // temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(s.path("")));
}

}  // namespace
