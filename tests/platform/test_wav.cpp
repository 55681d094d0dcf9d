// The WAV file of a run: a plain WAV while its sizes fit in 32 bits, RF64 past them, with the
// sizes its header must have either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/core/speaker.h"
#include "platform/core/speaker_render.h"
#include "platform/harness/wav.h"
#include "support/harness.h"

namespace {

using qz::platform::WavWriter;

std::uint64_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

struct Form {
  const char* what;
  std::uint64_t riffmax;
  bool rf64;
};

void PrintTo(const Form& f, std::ostream* os) { *os << f.what; }

class WavForm : public testing::TestWithParam<Form> {};

// Half a second of a tone, written as it goes and finished; its header says what it holds.
TEST_P(WavForm, HeaderHoldsItsSizes) {
  const Form& f = GetParam();
  qz::test::Scratch s;
  qz::platform::Speaker speaker;
  WavWriter w(100, f.riffmax);
  std::string error;
  ASSERT_TRUE(w.open(s.path("w.wav"), error)) << error;
  speaker.sound(100'000, 440);
  w.follow(speaker, 200'000);
  speaker.nosound(300'000);
  ASSERT_TRUE(w.finish(speaker, 500'000, error) && w.file().place(error)) << error;

  const std::string b = qz::test::readfile(s.path("w.wav"));
  const std::uint64_t data = 2 * 22050;
  ASSERT_EQ(b.size(), WavWriter::header + data);
  EXPECT_EQ(b.substr(0, 4), f.rf64 ? "RF64" : "RIFF");
  EXPECT_EQ(b.substr(8, 4), "WAVE");
  EXPECT_EQ(b.substr(12, 4), f.rf64 ? "ds64" : "JUNK");
  EXPECT_EQ(le(b, 16, 4), 28u);
  EXPECT_EQ(b.substr(48, 4), "fmt ");
  EXPECT_EQ(le(b, 60, 4), 44100u);
  EXPECT_EQ(b.substr(72, 4), "data");
  if (f.rf64) {
    // The 32-bit sizes say "see ds64", which has them in 64 bits.
    EXPECT_EQ(le(b, 4, 4), 0xffffffffu);
    EXPECT_EQ(le(b, 76, 4), 0xffffffffu);
    EXPECT_EQ(le(b, 20, 8), b.size() - 8);
    EXPECT_EQ(le(b, 28, 8), data);
    EXPECT_EQ(le(b, 36, 8), data / 2);
  } else {
    EXPECT_EQ(le(b, 4, 4), b.size() - 8);
    EXPECT_EQ(le(b, 76, 4), data);
  }
  // And the sound is the timeline's, sample for sample.
  const auto want = qz::platform::render(speaker.timeline(), 22050);
  for (std::size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(static_cast<std::int16_t>(le(b, WavWriter::header + 2 * i, 2)), want[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Forms, WavForm,
                         testing::Values(Form{"plain", 0xffffffffu, false},
                                         Form{"pastthelimit", 40000, true}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
