// The speaker as heard: tones keep their pitch and their length to the sample, requests below
// 19 Hz change nothing, and tones above the band fold nothing back into what can be heard.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

#include "platform/host.h"
#include "platform/services.h"
#include "platform/core/speaker_render.h"
#include "support/session.h"

namespace {

using qz::platform::Change;
using qz::platform::render;
using qz::platform::wavrate;

std::vector<std::int16_t> play(const std::vector<Change>& line, double seconds, int volume = 100) {
  std::vector<std::int16_t> out;
  render(line, 0, static_cast<std::int64_t>(seconds * wavrate), wavrate, out, volume);
  return out;
}

// Power of the band 20 Hz .. `below` Hz in samples [from, from + n), Hann-windowed, relative to
// the power of a full-height square wave's fundamental, in dB.
double banddb(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double below) {
  const double pi = std::numbers::pi;
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = s[from + i] * (0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / n));
  double power = 0;
  const auto lo = static_cast<std::size_t>(20.0 * n / wavrate) + 1;
  const auto hi = static_cast<std::size_t>(below * n / wavrate);
  for (std::size_t k = lo; k <= hi; ++k) {
    std::complex<double> acc = 0, w = 1;
    const std::complex<double> step = std::polar(1.0, -2 * pi * static_cast<double>(k) / n);
    for (std::size_t i = 0; i < n; ++i, w *= step) acc += x[i] * w;
    power += std::norm(acc);
  }
  // A 6000-high square wave's fundamental has amplitude a = 6000 * 4 / pi; under the Hann
  // window its bins carry 3 (a n)^2 / 32 in all.
  const double ref = 3 * std::pow(6000.0 * 4 / pi * static_cast<double>(n), 2) / 32;
  return 10 * std::log10(power / ref + 1e-30);
}

struct Tone {
  int hz;
  double ms;
};

void PrintTo(const Tone& t, std::ostream* os) { *os << t.hz << " Hz for " << t.ms << " ms"; }

class ToneShape : public testing::TestWithParam<Tone> {};

// The tone starts at 10 ms: its first and last loud samples are its length apart, and its
// crossings of zero come at the timer's own frequency.
TEST_P(ToneShape, LastsItsLengthAtItsPitch) {
  const Tone t = GetParam();
  const auto start = 10'000LL, stop = start + static_cast<long long>(t.ms * 1000);
  const auto s = play({{start, t.hz}, {stop, 0}}, t.ms / 1000 + 0.03);
  long long first = -1, last = -1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) > 3000) {
      if (first < 0) first = static_cast<long long>(i);
      last = static_cast<long long>(i);
    }
  }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first, 441, 1);
  EXPECT_NEAR(static_cast<double>(last - first + 1), t.ms * wavrate / 1000, 1.5);
  // Nothing sounds a millisecond after the end.
  for (std::size_t i = static_cast<std::size_t>((stop + 1000) * wavrate / 1'000'000); i < s.size(); ++i)
    ASSERT_EQ(s[i], 0) << i;

  // The frequency, from the first and last falling crossing (the wave starts high).
  std::vector<double> falls;
  for (std::size_t i = static_cast<std::size_t>(first); i + 1 < s.size(); ++i)
    if (s[i] > 0 && s[i + 1] <= 0 && i < static_cast<std::size_t>(last))
      falls.push_back(static_cast<double>(i) + s[i] / static_cast<double>(s[i] - s[i + 1]));
  const double f = qz::platform::pitfrequency(t.hz);
  const auto expectfalls = static_cast<std::size_t>(std::floor(t.ms / 1000 * f + 0.5 - 1e-9));
  EXPECT_NEAR(static_cast<double>(falls.size()), static_cast<double>(expectfalls), 1);
  if (falls.size() >= 3) {
    const double measured = (falls.size() - 1) * wavrate / (falls.back() - falls.front());
    EXPECT_NEAR(measured, f, f * 0.002);
  }
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneShape,
                         testing::Values(Tone{100, 5}, Tone{1000, 1}, Tone{440, 45},
                                         Tone{2500, 20}, Tone{7000, 30}, Tone{19, 120}),
                         [](const auto& info) {
                           return std::to_string(info.param.hz) + "Hz" +
                                  std::to_string(static_cast<int>(info.param.ms)) + "ms";
                         });

// A request below 19 Hz leaves the tone sounding as it was, to the sample.
TEST(SpeakerSound, RequestBelowNineteenHertzChangesNothing) {
  auto session = [](bool low) {
    qz::test::starttest();
    qz::sound(660);
    qz::delay(7);
    if (low) qz::sound(18);
    if (low) qz::sound(1);
    qz::delay(13);
    qz::nosound();
    std::vector<Change> line;
    for (const auto& t : qz::host::tones())
      line.push_back({static_cast<qz::platform::Micros>(t.t * 1000), t.hz});
    return play(line, 0.04);
  };
  EXPECT_EQ(session(true), session(false));
}

struct High {
  const char* what;
  std::vector<Change> line;
};

void PrintTo(const High& h, std::ostream* os) { *os << h.what; }

class AboveTheBand : public testing::TestWithParam<High> {};

// Below 16 kHz, where everything can be heard, a high tone leaves less than -80 dB of the
// loudness of a tone that can be heard, near the floor of 16-bit samples. (A plain square wave
// folds its harmonics back into the band at -10 to -30 dB.)
TEST_P(AboveTheBand, FoldsNothingIntoTheAudibleBand) {
  const auto s = play(GetParam().line, 0.2);
  EXPECT_LT(banddb(s, 2205, 4096, 16000), -80) << GetParam().what;
}

// The score gift's sweep above the band: 100 Hz higher every millisecond.
std::vector<Change> sweep(int from, int to) {
  std::vector<Change> line;
  qz::platform::Micros t = 0;
  for (int hz = from; hz <= to; hz += 100, t += 1000) line.push_back({t, hz});
  return line;
}

INSTANTIATE_TEST_SUITE_P(
    Tones, AboveTheBand,
    testing::Values(High{"tone18k", {{0, 18000}}}, High{"tone24k", {{0, 24500}}},
                    High{"tone30k", {{0, 30000}}}, High{"tone44k", {{0, 44100}}},
                    High{"tone65k", {{0, 65535}}}, High{"sweep", sweep(24500, 65500)}),
    [](const auto& info) { return std::string(info.param.what); });

// The band test itself hears a tone that is there.
TEST(SpeakerSound, BandMeasureHearsAnAudibleTone) {
  const auto s = play({{0, 1000}}, 0.2);
  EXPECT_NEAR(banddb(s, 2205, 4096, 16000), 0.6, 0.5);  // the fundamental and its harmonics
}

struct Loud {
  int volume;
  int peak;  // the steady height of the wave
};

void PrintTo(const Loud& l, std::ostream* os) { *os << "volume " << l.volume; }

class Volume : public testing::TestWithParam<Loud> {};

TEST_P(Volume, ScalesTheWave) {
  const auto s = play({{0, 500}}, 0.01, GetParam().volume);
  // Sample 20 lies in the first half period, well away from the start.
  EXPECT_NEAR(s[20], GetParam().peak, 12);
}

INSTANTIATE_TEST_SUITE_P(Levels, Volume,
                         testing::Values(Loud{100, 6000}, Loud{50, 3000}, Loud{0, 0},
                                         Loud{250, 6000}, Loud{-5, 0}));

}  // namespace
