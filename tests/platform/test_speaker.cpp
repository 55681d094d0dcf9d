#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/services.h"
#include "platform/core/speaker_render.h"
#include "support/session.h"

namespace {

struct ToneCase {
  const char* what;
  std::uint16_t second;  // asked for 10 ms after a 440 Hz tone began
  std::vector<qz::host::Tone> expect;
};

class SpeakerRule : public testing::TestWithParam<ToneCase> {};

TEST_P(SpeakerRule, BelowNineteenHertzNothingChanges) {
  qz::test::starttest();
  qz::sound(440);
  qz::delay(10);
  qz::sound(GetParam().second);
  const auto got = qz::host::tones();
  ASSERT_EQ(got.size(), GetParam().expect.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].t, GetParam().expect[i].t) << i;
    EXPECT_EQ(got[i].hz, GetParam().expect[i].hz) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerRule,
    testing::Values(ToneCase{"zero", 0, {{0, 440}}}, ToneCase{"eighteen", 18, {{0, 440}}},
                    ToneCase{"nineteen", 19, {{0, 440}, {10, 19}}},
                    ToneCase{"top", 65535, {{0, 440}, {10, 65535}}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Speaker, SilenceIsRecordedAsZeroAtItsTime) {
  qz::test::starttest();
  qz::sound(100);
  qz::delay(5);
  qz::nosound();
  qz::delay(1);
  qz::nosound();
  const auto got = qz::host::tones();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].t, 0);
  EXPECT_EQ(got[1].t, 5);
  EXPECT_EQ(got[1].hz, 0);
  EXPECT_EQ(got[2].t, 6);
}

// A tone from 10 ms to 15 ms at 44100 Hz: its first loud sample is 441 and its last 661; the
// band limit rounds each edge off within a millisecond, and beyond that nothing sounds.
TEST(SpeakerRender, ToneStartsAndStopsAtTheSample) {
  const std::vector<qz::platform::Change> line{{10'000, 1000}, {15'000, 0}};
  std::vector<std::int16_t> out;
  qz::platform::render(line, 0, 1000, 44100, out);
  ASSERT_EQ(out.size(), 1000u);
  int first = -1, last = -1;
  for (int s = 0; s < 1000; ++s) {
    if (out[s] >= 2900 || out[s] <= -2900) {
      if (first < 0) first = s;
      last = s;
    }
    if (s < 441 - 44 || s >= 662 + 44) {
      EXPECT_EQ(out[s], 0) << s;
    }
  }
  EXPECT_EQ(first, 441);
  EXPECT_EQ(last, 661);
}

TEST(SpeakerRender, FrequencyIsThePitRounding) {
  // 1193182 / (1193182 / 1000) = 1000.15 Hz: over 10 s that is 20003 half-waves.
  const std::vector<qz::platform::Change> line{{0, 1000}};
  std::vector<std::int16_t> out;
  qz::platform::render(line, 0, 441000, 44100, out);
  int flips = 0;
  for (std::size_t i = 1; i < out.size(); ++i) flips += (out[i] > 0) != (out[i - 1] > 0);
  EXPECT_NEAR(flips, 20003, 1);
  EXPECT_NEAR(qz::platform::pitfrequency(1000), 1000.152, 0.001);
}

TEST(SpeakerRender, StretchesJoinSeamlessly) {
  const std::vector<qz::platform::Change> line{
      {0, 440}, {3'000, 19}, {3'010, 0}, {7'777, 2500}, {7'777, 990}, {20'000, 0}};
  std::vector<std::int16_t> whole, parts;
  qz::platform::render(line, 0, 1000, 44100, whole);
  for (std::int64_t s = 0; s < 1000; s += 137)
    qz::platform::render(line, s, std::min<std::int64_t>(1000, s + 137), 44100, parts);
  EXPECT_EQ(whole, parts);
}

}  // namespace
