// A long run lets go of what it no longer needs: the speaker's old changes and the texts the
// trace has written. Nothing of it may go missing from the trace or from the WAV, which is
// written as the run goes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/core/screen/screen.h"
#include "platform/core/runtime.h"
#include "platform/core/speaker.h"
#include "platform/core/speaker_render.h"
#include "platform/harness/wav.h"
#include "support/harness.h"

namespace {

using qz::platform::Change;
using qz::platform::Speaker;
using qz::test::Scratch;

struct ForgetCase {
  const char* what;
  std::vector<qz::platform::Micros> times;  // a change at each, 100 Hz up by 1 each time
  qz::platform::Micros before;
  std::size_t left;                         // changes kept
};

class SpeakerForget : public testing::TestWithParam<ForgetCase> {};

TEST_P(SpeakerForget, KeepsTheStateAtTheTimeAndNumbersOn) {
  const auto& c = GetParam();
  Speaker s;
  for (std::size_t i = 0; i < c.times.size(); ++i)
    s.sound(c.times[i], static_cast<unsigned>(100 + i));
  s.forget(c.before);
  ASSERT_EQ(s.timeline().size(), c.left);
  EXPECT_EQ(s.first() + s.timeline().size(), c.times.size());
  // What is kept is the tail of what was played, the number of each change unchanged.
  for (std::size_t i = 0; i < s.timeline().size(); ++i)
    EXPECT_EQ(s.timeline()[i].hz, static_cast<int>(100 + s.first() + i));
  s.forget(c.before);  // letting go twice of the same lets go of nothing more
  EXPECT_EQ(s.timeline().size(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerForget,
    testing::Values(ForgetCase{"empty", {}, 50, 0}, ForgetCase{"all_later", {10, 20}, 5, 2},
                    ForgetCase{"one_before", {10, 20}, 15, 2},
                    ForgetCase{"two_before", {10, 20, 30}, 25, 2},
                    ForgetCase{"all_before", {10, 20, 30}, 99, 1},
                    ForgetCase{"ties_keep_the_last", {10, 10, 10, 40}, 10, 2}),
    [](const auto& info) { return std::string(info.param.what); });

// Seventy games, each ended at once with Escape: every closing sequence plays some 1800 changes
// and draws one text, far more than a run keeps.
std::string seventygames() {
  std::string keys = "# seed 9\n";
  for (int g = 0; g < 70; ++g) {
    keys += std::to_string(2 * g + 1) + " p\n";
    keys += std::to_string(2 * g + 2) + " esc\n";
  }
  return keys;
}

TEST(LongRun, LetsGoOfWhatTheTraceAndTheWavHaveWritten) {
  Scratch s;
  const std::string keys = s.write("keys.txt", seventygames());
  const auto r = qz::test::run({"--headless", "--keys", keys, "--trace", s.path("t.jsonl"),
                                "--wav", s.path("w.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto& speaker = qz::platform::runtime().speaker;
  const std::size_t allchanges = speaker.first() + speaker.timeline().size();
  EXPECT_GT(allchanges, 70u * 1800);
  EXPECT_LT(speaker.timeline().size(), 8192u);
  EXPECT_LE(qz::host::texts().size(), 64u);
  EXPECT_EQ(qz::platform::outtextsforgotten() + qz::platform::outtexts().size(), 70u);
  const double end = qz::host::clockms();

  // Every change reached the trace once, in order.
  std::vector<Change> line;
  for (const auto& f : qz::test::readtrace(s.path("t.jsonl")))
    for (const auto& tone : f.at("tones").list()) {
      const auto v = tone.nums();
      line.push_back({std::llround(v[0] * 1000), static_cast<int>(v[1])});
    }
  ASSERT_EQ(line.size(), allchanges);
  // And the WAV holds the whole run's sound, as the whole timeline makes it at once.
  const auto samples = static_cast<std::int64_t>(end * 44.1);
  const auto want = qz::platform::render(line, samples);
  const std::string wav = qz::test::readfile(s.path("w.wav"));
  ASSERT_EQ(wav.size(), qz::platform::WavWriter::header + 2 * want.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto lo = static_cast<std::uint8_t>(wav[qz::platform::WavWriter::header + 2 * i]);
    const auto hi = static_cast<std::uint8_t>(wav[qz::platform::WavWriter::header + 2 * i + 1]);
    differ += static_cast<std::int16_t>(lo | hi << 8) != want[i];
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
