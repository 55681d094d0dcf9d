#include <gtest/gtest.h>

#include <algorithm>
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

// The stream pulled in stretches of any size is the same sound as pulled at once.
TEST(SpeakerRender, StretchesJoinSeamlessly) {
  const std::vector<qz::platform::Change> line{
      {0, 440}, {3'000, 19}, {3'010, 0}, {7'777, 2500}, {7'777, 990}, {9'000, 0}, {9'000, 300},
      {20'000, 0}};
  const auto whole = qz::platform::render(line, 1000);
  qz::platform::SpeakerStream stream;
  for (const auto& c : line) stream.add(c);
  std::vector<std::int16_t> parts;
  for (int n : {1, 137, 2, 255, 4, 601}) stream.pull(parts, n);
  EXPECT_EQ(whole, parts);
}

// A player that starts late, anywhere, sounds from there on as the whole sound does there: in a
// silence, in the middle of a tone (long after it began as well as just after), as the cone
// settles after one, and at a change.
TEST(SpeakerRender, StartedLateSoundsAsTheWholeDoes) {
  const std::vector<qz::platform::Change> line{
      {0, 0}, {50'000, 440}, {60'000, 0}, {70'000, 300}, {400'000, 0}, {403'000, 1200},
      {600'000, 0}};
  const auto whole = qz::platform::render(line, 30'000);
  for (int at : {0, 1000, 2205, 2700, 2800, 3100, 9000, 17'000, 17'770, 26'000}) {
    qz::platform::SpeakerStream stream;
    for (const auto& c : line) stream.add(c);
    stream.startat(at);
    std::vector<std::int16_t> got;
    stream.pull(got, 4000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin() + at)) << "started at " << at;
  }
}

}  // namespace
