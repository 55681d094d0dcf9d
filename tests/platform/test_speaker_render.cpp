// The speaker as heard: tones keep their pitch and their length to the sample, requests below
// 19 Hz change nothing, tones above the band fold nothing back into what can be heard, the cone
// lets go of a constant push, and a tone right after a silence keeps a short gap before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/services.h"
#include "platform/core/speaker_render.h"
#include "platform/core/speaker_step.h"
#include "support/session.h"

namespace {

using qz::platform::Change;
using qz::platform::render;
using qz::platform::wavrate;

std::vector<std::int16_t> play(const std::vector<Change>& line, double seconds, int volume = 100) {
  return render(line, static_cast<std::int64_t>(seconds * wavrate), wavrate, volume);
}

// What pushed the cone (0 at rest, 1 fully pushed): the samples with the cone's 100 Hz
// high-pass undone. Rounding to 16 bits leaves it within a few thousandths.
std::vector<double> push(const std::vector<std::int16_t>& s) {
  const double a = std::exp(-2 * std::numbers::pi * 100.0 / wavrate);
  std::vector<double> x(s.size());
  double px = 0, py = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double y = s[i] / 12000.0;
    x[i] = px + y / a - py;
    px = x[i];
    py = y;
  }
  return x;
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

// The tone starts at 10 ms: the cone is pushed from its first sample on, the push ends where the
// timer's wave last fell (or where the tone stopped, if the wave was up), and the push falls at
// the timer's own frequency. Soon after, the cone is at rest again.
TEST_P(ToneShape, LastsItsLengthAtItsPitch) {
  const Tone t = GetParam();
  const auto start = 10'000LL, stop = start + static_cast<long long>(t.ms * 1000);
  const auto s = play({{start, t.hz}, {stop, 0}}, t.ms / 1000 + 0.05);
  const auto x = push(s);
  long long first = -1, last = -1;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] > 0.5) {
      if (first < 0) first = static_cast<long long>(i);
      last = static_cast<long long>(i);
    }
  }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(first, 441, 1);
  // The timer's wave: up for a half period, down for one, ...; its edges before the stop.
  const double f = qz::platform::pitfrequency(t.hz), half = wavrate / (2 * f);
  const double length = t.ms * wavrate / 1000;
  long long edges = 0;
  while ((edges + 1) * half < length) ++edges;
  const double lastup = edges % 2 == 0 ? length : edges * half;
  const auto measured = static_cast<double>(last - first + 1);
  // (A last rise within a sample or two of the stop is too short to be seen.)
  if (edges % 2 == 0 && length - edges * half < 2 && std::abs(measured - lastup) > 1.5)
    EXPECT_NEAR(measured, (edges - 1) * half, 1.5);
  else
    EXPECT_NEAR(measured, lastup, 1.5);
  // At rest a millisecond after the stop, and silent 30 ms after it.
  const auto after = static_cast<std::size_t>((stop + 1000) * wavrate / 1'000'000);
  for (std::size_t i = after; i < x.size(); ++i) ASSERT_LT(std::abs(x[i]), 0.05) << i;
  for (std::size_t i = after + 29 * 44; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;

  // The frequency, from the first and last fall of the push.
  std::vector<double> falls;
  for (std::size_t i = static_cast<std::size_t>(first); i + 1 < x.size(); ++i)
    if (x[i] > 0.5 && x[i + 1] <= 0.5 && i < static_cast<std::size_t>(last))
      falls.push_back(static_cast<double>(i) + (x[i] - 0.5) / (x[i] - x[i + 1]));
  EXPECT_NEAR(static_cast<double>(falls.size()), static_cast<double>(edges / 2), 0.5 + (edges % 2 == 0));
  if (falls.size() >= 3) {
    const double measured = (falls.size() - 1) * wavrate / (falls.back() - falls.front());
    EXPECT_NEAR(measured, f, f * 0.002);
  }
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneShape,
                         testing::Values(Tone{100, 5}, Tone{1500, 1}, Tone{440, 45},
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
  double share;  // of the full loudness
};

// The highest and lowest sample of a steady 500 Hz tone, once the cone has let go of the push.
std::pair<int, int> swing(int volume) {
  const auto s = play({{0, 500}}, 0.05, volume);
  int top = 0, bottom = 0;
  for (std::size_t i = 1323; i < s.size(); ++i) {
    top = std::max<int>(top, s[i]);
    bottom = std::min<int>(bottom, s[i]);
  }
  return {top, bottom};
}

void PrintTo(const Loud& l, std::ostream* os) { *os << "volume " << l.volume; }

class Volume : public testing::TestWithParam<Loud> {};

// A steady tone swings as far above 0 as below it (the cone lets go of the push), at full
// volume 7500 for 500 Hz (the push of a half period, 1, less what the cone lets go of in it),
// and less in proportion below full volume.
TEST_P(Volume, ScalesTheWave) {
  const auto [top, bottom] = swing(GetParam().volume);
  EXPECT_NEAR(top, 7500 * GetParam().share, 150 * GetParam().share + 1);
  EXPECT_NEAR(bottom, -top, 12);
  EXPECT_NEAR(top, swing(100).first * GetParam().share, 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, Volume,
                         testing::Values(Loud{100, 1}, Loud{50, 0.5}, Loud{0, 0}, Loud{250, 1},
                                         Loud{-5, 0}));

// A single 5 ms pulse (the heartbeat's tick, whose 100 Hz wave never falls within it) is a click:
// the cone jumps at its start and has let go of the push well before its end, jumps back at its
// stop, and is at rest again within 30 ms. Whatever is played, the sound's mean is 0.
TEST(SpeakerCone, APulseIsAClickAndTheMeanIsZero) {
  const auto s = play({{10'000, 100}, {15'000, 0}}, 0.06);
  EXPECT_GT(s[443], 11000);  // the start, two samples in
  EXPECT_LT(s[441 + 215], 800);  // nearly let go by the end
  EXPECT_LT(s[664], -10000);  // the stop
  for (std::size_t i = 441 + 220 + 30 * 44; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;

  struct Case {
    std::vector<Change> line;
    double seconds;
  };
  for (const Case& c : {Case{{{10'000, 100}, {15'000, 0}}, 0.06},
                        Case{{{0, 1000}, {1'000'000, 0}}, 1.05},
                        Case{{{0, 70}, {500'000, 0}}, 0.55},
                        Case{{{0, 30000}, {200'000, 0}}, 0.25}}) {
    const auto t = play(c.line, c.seconds);
    double sum = 0;
    for (auto v : t) sum += v;
    EXPECT_LT(std::abs(sum / static_cast<double>(t.size())), 2.0) << c.line[0].hz;
  }
}

struct Gap {
  const char* what;
  std::vector<Change> line;
  std::vector<std::pair<double, double>> up;  // where the push is up: from, to (ms)
};

void PrintTo(const Gap& g, std::ostream* os) { *os << g.what; }

class GapBeforeATone : public testing::TestWithParam<Gap> {};

// A tone asked for at the instant of the silence before it starts a quarter of a millisecond
// later; the changes after it keep their times.
TEST_P(GapBeforeATone, KeepsAQuarterMillisecondOfSilence) {
  const Gap& g = GetParam();
  const auto x = push(play(g.line, 0.04));
  std::vector<std::pair<double, double>> up;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const bool on = x[i] > 0.5, was = i > 0 && x[i - 1] > 0.5;
    if (on && !was) up.push_back({i * 1000.0 / wavrate, 0});
    if (!on && was) up.back().second = i * 1000.0 / wavrate;
  }
  ASSERT_EQ(up.size(), g.up.size()) << g.what;
  for (std::size_t i = 0; i < up.size(); ++i) {
    EXPECT_NEAR(up[i].first, g.up[i].first, 0.03) << i;
    EXPECT_NEAR(up[i].second, g.up[i].second, 0.03) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GapBeforeATone,
    testing::Values(
        // two pulses of 70 Hz, the second asked for as the first stopped
        Gap{"sameinstant", {{1'000, 70}, {6'000, 0}, {6'000, 70}, {11'000, 0}}, {{1, 6}, {6.25, 11}}},
        // a tone shorter than the gap never sounds
        Gap{"swallowed", {{1'000, 70}, {6'000, 0}, {6'000, 70}, {6'100, 0}, {9'000, 70}, {12'000, 0}},
            {{1, 6}, {9, 12}}},
        // a silence that took time already is left as it is
        Gap{"apart", {{1'000, 70}, {6'000, 0}, {6'100, 70}, {11'000, 0}}, {{1, 6}, {6.1, 11}}},
        // and one from a silence that took no time after one that did
        Gap{"again", {{1'000, 70}, {6'000, 0}, {6'000, 70}, {6'100, 0}, {6'100, 70}, {11'000, 0}},
            {{1, 6}, {6.35, 11}}},
        // a change of tone with no silence between has no gap
        Gap{"tonetotone", {{1'000, 70}, {6'000, 60}, {11'000, 0}}, {{1, 11}}}),
    [](const auto& info) { return std::string(info.param.what); });

// The gap is the sound's: the speaker's timeline (and so the trace) keeps the game's times.
TEST(GapBeforeATone, TimelineKeepsTheGamesTimes) {
  qz::test::starttest();
  qz::sound(70);
  qz::delay(5);
  qz::nosound();
  qz::sound(70);
  const auto got = qz::host::tones();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].t, 5);
  EXPECT_EQ(got[2].t, 5);
}

// The filter tables written into the program at build time are the very numbers the build
// machine makes, to the last bit: samples hide a difference of one bit (it rounds away in
// nearly every sample), so only the tables themselves can show that the writing lost none.
TEST(SpeakerTables, TheBuiltTablesAreTheBuildMachinesToTheLastBit) {
  ASSERT_GE(qz::platform::madestepcount, 1u);
  bool wavrateis = false;
  for (std::size_t i = 0; i < qz::platform::madestepcount; ++i) {
    const qz::platform::MadeStep& made = qz::platform::madesteps[i];
    wavrateis |= made.rate == wavrate;
    const qz::platform::StepTable here = qz::platform::makesteptable(made.rate);
    ASSERT_EQ(made.size, here.table.size()) << made.rate;
    EXPECT_TRUE(std::equal(here.table.begin(), here.table.end(), made.table)) << made.rate;
    EXPECT_EQ(made.hpcoef, here.hpcoef) << made.rate;
  }
  EXPECT_TRUE(wavrateis) << "no table for the rate the sound is made at";
}

}  // namespace
