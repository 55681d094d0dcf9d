// Whole headless runs of the program with a key script.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "platform/host.h"
#include "support/harness.h"

namespace {

using qz::test::Scratch;

TEST(Run, KeysArriveInTheFrameTheyAreStampedAndFramesKeepThePace) {
  Scratch s;
  const std::string keys = s.write("keys.txt",
                                   "# the menu takes the p at once\n"
                                   "1 p\n5 .\n8 up\n10+ ,\n");
  const auto r = qz::test::run({"--headless", "--seed", "5", "--keys", keys, "--frames", "12",
                                "--trace", s.path("t.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = qz::test::readtrace(s.path("t.jsonl"));
  ASSERT_EQ(frames.size(), 12u);
  auto tick = [&](std::size_t i) {
    const auto& tones = frames[i].at("tones").list();
    return !tones.empty() && tones.front().nums()[1] == 100 ? 1 : 0;
  };
  EXPECT_EQ(tick(5) + tick(10), 2);  // frames 6 and 11
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int frame = static_cast<int>(i) + 1;
    EXPECT_EQ(frames[i]["frame"], frame);
    // Each frame lasts 66 ms, and a heartbeat tick makes its own frame 5 ms longer.
    if (i > 0) {
      EXPECT_EQ(frames[i]["t"] - frames[i - 1]["t"], 66 + 5 * tick(i)) << frame;
    }
    // An extended key is 0 in its own frame and its scan code in the next; a key typed after
    // frame 10 has read its own is read in frame 11.
    const int k = frame == 5 ? '.' : frame == 9 ? 72 : frame == 11 ? ',' : 0;
    EXPECT_EQ(frames[i]["k"], k) << frame;
    EXPECT_EQ(frames[i]["p"], frame < 5 || frame >= 11 ? 1 : 2) << frame;
  }
}

// A recording stamps each key with the frame whose read took it, or FRAME+ for a read later in
// that frame (here the pause's); an arrow's two codes are one key.
TEST(Run, RecordingStampsEachKeyWithTheReadThatTookIt) {
  Scratch s;
  const std::string keys = s.write("keys.txt", "1 p\n4 .\n6 p\n6+ m\n9 up\n");
  const auto r = qz::test::run({"--headless", "--seed", "3", "--keys", keys, "--frames", "12",
                                "--record", s.path("rec.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string rec = qz::test::readfile(s.path("rec.txt"));
  const std::string keyslines = rec.substr(rec.find("\n0+"));
  EXPECT_EQ(rec.substr(0, 9), "# seed 3\n");
  EXPECT_EQ(keyslines, "\n0+ p\n4 .\n6 p\n6+ m\n9 up\n");
}

TEST(Run, BaseFrameTimeComesFromTheCommandLine) {
  Scratch s;
  const std::string keys = s.write("keys.txt", "1 p\n");
  for (int ms : {0, 20, 200}) {
    const auto r = qz::test::run({"--headless", "--seed", "5", "--keys", keys, "--frames", "8",
                                  "--frame-ms=" + std::to_string(ms), "--trace",
                                  s.path("t.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto f = qz::test::readtrace(s.path("t.jsonl"));
    ASSERT_EQ(f.size(), 8u);
    // Frames 2 to 5 do nothing but wait (frame 6 has the heartbeat's 5 ms tick).
    for (int i = 1; i < 5; ++i) EXPECT_EQ(f[i]["t"] - f[i - 1]["t"], ms) << ms << " " << i;
  }
}

TEST(Run, TheSameSeedAndKeysGiveTheSameTrace) {
  Scratch s;
  const std::string keys = s.write("keys.txt", "1 p\n3 a\n4 space\n9 x\n12 .\n");
  std::vector<std::string> traces;
  for (const char* seed : {"3", "3", "4"}) {
    const auto r = qz::test::run({"--headless", "--seed", seed, "--keys", keys, "--frames", "60",
                                  "--trace", s.path("t.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    traces.push_back(qz::test::readfile(s.path("t.jsonl")));
  }
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_NE(traces[0], traces[2]);
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

// Escape ends the game; the menu then waits for a key that the script no longer has.
TEST(Run, ARunEndsWhenTheScriptRunsOutAndWritesItsFiles) {
  Scratch s;
  const std::string keys = s.write("keys.txt", "1 p\n3 esc\n");
  const auto r = qz::test::run({"--headless", "--seed", "5", "--keys", keys, "--trace",
                                s.path("t.jsonl"), "--wav", s.path("w.wav"), "--console",
                                s.path("c.txt"), "--screenshot", s.path("s.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto frames = qz::test::readtrace(s.path("t.jsonl"));
  ASSERT_EQ(frames.size(), 3u);  // the pass that ends the game has its line too
  EXPECT_EQ(frames[2]["k"], 27);
  EXPECT_EQ(frames[2]["endofgame"], 1);

  const std::string wav = qz::test::readfile(s.path("w.wav"));
  // A plain WAV, with room kept for the 64-bit sizes a long run would need.
  ASSERT_GE(wav.size(), 80u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEJUNK");
  EXPECT_EQ(le32(wav, 16), 28u);
  EXPECT_EQ(wav.substr(48, 4), "fmt ");
  EXPECT_EQ(le32(wav, 60), 44100u);
  EXPECT_EQ(wav.substr(72, 4), "data");
  const auto samples = static_cast<std::uint32_t>(qz::host::clockms() * 44.1);
  EXPECT_EQ(le32(wav, 76), samples * 2);
  EXPECT_EQ(wav.size(), 80u + samples * 2);
  EXPECT_NE(wav.find_first_not_of('\0', 80), std::string::npos);  // something sounded

  const std::string console = qz::test::readfile(s.path("c.txt"));
  EXPECT_EQ(console.size(), 30u * 81u);
  EXPECT_NE(console.find("QUAZZLES"), std::string::npos);  // the menu came back
  EXPECT_EQ(qz::test::readfile(s.path("s.png")).substr(1, 3), "PNG");
}

TEST(Run, QuittingFromTheMenuEndsTheRunCleanly) {
  Scratch s;
  const std::string keys = s.write("keys.txt", "1 q\n");
  const auto r = qz::test::run({"--headless", "--keys", keys, "--trace", s.path("t.jsonl")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qz::test::exists(s.path("t.jsonl")));
  EXPECT_TRUE(qz::test::readtrace(s.path("t.jsonl")).empty());
  EXPECT_EQ(qz::totalend, 1);
}

}  // namespace
