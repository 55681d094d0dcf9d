// The speaker through a sound card, without one: the card's pulls are made at simulated times,
// of the sizes and at the paces real cards and sound servers have, through a minute of play.
// Every tone of the game reaches the card whole, with its length to the sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/playback.h"
#include "platform/core/speaker_render.h"
#include "support/harness.h"

namespace {

using qz::platform::Change;
using qz::platform::Micros;
using qz::platform::Playback;
using qz::platform::wavrate;

constexpr Micros slack = 5'000;  // as the window's clock has it

// A minute of a game, played headless from a script, as its trace has the speaker's changes.
const std::vector<Change>& minute() {
  static const std::vector<Change> line = [] {
    qz::test::Scratch s;
    std::string keys = "# seed 11\n1 p\n";
    // (p pauses, and the next key goes on; after the game is over it starts the next one.)
    const char* moves[] = {"space", "space", "space", ",", ".", "a", "a", "z", "x", "p"};
    std::uint32_t r = 3;
    for (int f = 3; f < 2000; f += 1 + static_cast<int>(r >> 16) % 4) {
      r = r * 1103515245u + 12345u;
      keys += std::to_string(f) + " " + moves[(r >> 16) % 10] + "\n";
    }
    const auto run = qz::test::run({"--headless", "--keys", s.write("game.keys", keys),
                                    "--frames", "900", "--trace", s.path("t.jsonl")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The player takes two seconds to choose play in the menu.
    std::vector<Change> out;
    for (const auto& f : qz::test::readtrace(s.path("t.jsonl")))
      for (const auto& tone : f.at("tones").list()) {
        const auto v = tone.nums();
        out.push_back({std::llround(v[0] * 1000) + 2'000'000, static_cast<int>(v[1])});
      }
    return out;
  }();
  return line;
}

struct Card {
  const char* what;
  int pull;      // samples a pull
  int burst;     // pulls that come at once
  double speed;  // the card's clock against the real one
};

void PrintTo(const Card& c, std::ostream* os) { *os << c.what; }

struct Played {
  std::vector<std::int16_t> out;
  std::vector<Playback::Taken> taken;  // one a pull
  long long late = 0;
};

// The card starts with the window, 0.2 s before the menu shows, and pulls at its own pace; the
// game makes each change up to the clock's slack after its time, as the window's clock lets it.
Played play(const std::vector<Change>& line, const Card& card) {
  Playback p(100, slack);
  Played r;
  std::size_t next = 0;
  std::uint32_t rnd = 1;
  const Micros end = line.back().t + 200'000;
  std::vector<std::int16_t> buf(static_cast<std::size_t>(card.pull));
  for (long long k = 0;; ++k) {
    // The card has played k pulls' worth of samples; a burst asks for its pulls at once.
    const long long due = k - k % card.burst;
    const auto now = static_cast<Micros>(static_cast<double>(due) * card.pull * 1e6 /
                                                       (wavrate * card.speed));
    if (now > end) break;
    while (next < line.size()) {
      rnd = rnd * 1103515245u + 12345u;
      if (line[next].t + static_cast<Micros>((rnd >> 16) % (slack + 1)) > now) break;
      p.add(line[next++]);
    }
    r.taken.push_back(p.pull(now, buf.data(), card.pull));
    r.out.insert(r.out.end(), buf.begin(), buf.end());
  }
  r.late = p.late();
  return r;
}

class CardPace : public testing::TestWithParam<Card> {};

TEST_P(CardPace, EveryToneReachesTheCardWholeWithItsLength) {
  const Card& card = GetParam();
  const auto& line = minute();
  ASSERT_GT(line.size(), 2000u);
  ASSERT_GT(line.back().t, 62'000'000);
  const Played r = play(line, card);
  EXPECT_EQ(r.late, 0);

  // Where on the card each position of the timeline was played; -1 if it never was, -2 if it
  // was played twice.
  auto where = [&](double pos) {
    double at = -1;
    for (std::size_t k = 0; k < r.taken.size(); ++k) {
      const double i = (pos - r.taken[k].from) / r.taken[k].step;
      if (i >= 0 && i < card.pull) at = at >= 0 ? -2 : static_cast<double>(k) * card.pull + i;
    }
    return at;
  };
  int lost = 0, cut = 0, starts = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i].hz == 0) continue;
    const double from = line[i].t * wavrate / 1e6, to = line[i + 1].t * wavrate / 1e6;
    const double a = where(from), b = where(to);
    if (a < 0 || b < 0) {
      ++lost;
      continue;
    }
    // On the card's clock: a card 0.5 % fast takes 0.5 % more samples for it.
    if (std::abs((b - a) - (to - from) * card.speed) > 1) {
      if (cut++ == 0) ADD_FAILURE() << "the first cut: " << line[i].hz << " Hz at " << line[i].t << " us";
    }
    // A tone after a silence pushes the cone at once (a quarter of a millisecond later if the
    // silence took no time).
    if (i > 0 && line[i - 1].hz == 0) {
      ++starts;
      const auto s = static_cast<std::size_t>(a);
      int rise = 0;
      for (std::size_t j = s - 2; j < s + 16 && j + 1 < r.out.size(); ++j)
        rise = std::max(rise, r.out[j + 1] - r.out[j]);
      EXPECT_GT(rise, 3000) << "tone " << i << " at " << line[i].t << " us";
    }
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(cut, 0);
  EXPECT_GT(starts, 500);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CardPace,
    testing::Values(Card{"pull256", 256, 1, 1.0}, Card{"pull1024", 1024, 1, 1.0},
                    Card{"pull4096", 4096, 1, 1.0}, Card{"fast", 1024, 1, 1.005},
                    Card{"slow", 1024, 1, 0.995}, Card{"bursts", 1024, 4, 1.0},
                    Card{"fastsmall", 256, 1, 1.005}, Card{"slowlarge", 4096, 1, 0.995},
                    Card{"diskdriver", 2048, 1, 1.13}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// The card is let go of while the game waits for a key, and taken again when the key comes;
// opening it takes 150 ms, in which the game has already played its first tones. They are
// played whole, late rather than lost, and from silence (no click); the next silence puts the
// card back on the clock.
TEST(CardAgain, PlaysTheFirstTonesWholeAfterItWasAway) {
  const std::vector<Change> line{{500'000, 400}, {520'000, 0},   {4'000'000, 100},
                                 {4'005'000, 0}, {4'005'000, 70}, {4'010'000, 0},
                                 {4'300'000, 1000}, {4'310'000, 0}};
  Playback p(100, slack);
  std::vector<std::int16_t> out, buf(1024);
  std::vector<Playback::Taken> taken;
  std::size_t next = 0;
  auto pullat = [&](Micros now) {
    while (next < line.size() && line[next].t <= now) p.add(line[next++]);
    taken.push_back(p.pull(now, buf.data(), 1024));
    out.insert(out.end(), buf.begin(), buf.end());
  };
  for (Micros now = 0; now < 1'000'000; now += 1024 * 1'000'000 / wavrate) pullat(now);
  p.restart();
  const std::size_t again = out.size();  // the first sample after the card came back
  for (Micros now = 4'150'000; now < 4'600'000; now += 1024 * 1'000'000 / wavrate) pullat(now);
  EXPECT_EQ(p.late(), 0);
  auto where = [&](Micros t) {
    const double pos = t * wavrate / 1e6;
    for (std::size_t k = 0; k < taken.size(); ++k)
      if (pos >= taken[k].from && pos < taken[k].from + 1024) return k * 1024 + (pos - taken[k].from);
    return -1.0;
  };
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i].hz == 0) continue;
    const double a = where(line[i].t), b = where(line[i + 1].t);
    ASSERT_GE(a, 0) << line[i].t;
    ASSERT_GE(b, 0) << line[i + 1].t;
    EXPECT_NEAR(b - a, (line[i + 1].t - line[i].t) * wavrate / 1e6, 1) << line[i].t;
  }
  // The card starts again at rest.
  for (std::size_t i = again; i < again + 8; ++i) EXPECT_EQ(out[i], 0) << i;
  // The first tones are late; the one after the next silence is on the clock again.
  const double late = where(4'000'000) - again, ontime = where(4'300'000) - again;
  EXPECT_LT(late, 0.05 * wavrate);
  EXPECT_NEAR(ontime, (0.15 + p.lead() / 1e6) * wavrate, 0.001 * wavrate);
}

}  // namespace

namespace {

// No card for an hour of play (the sound server gone, the game played on silent): what the
// game plays meanwhile is let go of as it plays, and the card that comes back starts with the
// last tones, not an hour behind.
TEST(CardAgain, KeepsNothingOfAnHourWithoutItAndStartsOnTheClock) {
  Playback p(100, slack);
  std::vector<std::int16_t> buf(1024);
  constexpr Micros pulls = 1024 * 1'000'000LL / wavrate;
  for (Micros now = 0; now < 1'000'000; now += pulls) p.pull(now, buf.data(), 1024);
  p.restart();  // the card went away
  constexpr Micros back = 3'600'000'000;  // a 5 ms shot every 50 ms until the card comes back
  std::size_t most = 0;
  for (Micros t = 1'000'000; t + 50'000 <= back; t += 50'000) {
    p.add({t, 800});
    p.add({t + 5'000, 0});
    most = std::max(most, p.held());
  }
  EXPECT_LT(most, 100u);
  const Playback::Taken t = p.pull(back, buf.data(), 1024);
  // Where the clock says, less the lead, or from the shots of the last half second, which it
  // plays late rather than cut.
  const double line = (back - p.lead()) * wavrate / 1e6;
  EXPECT_GT(t.from, line - 0.55 * wavrate);
  EXPECT_LE(t.from, line);
  EXPECT_EQ(p.late(), 0);
}

}  // namespace

namespace {

// A server set for a long latency (a player's PULSE_LATENCY_MSEC) takes seconds of sound at
// its first fill, then a pull at a time at the card's pace. The lead counts no more of that
// than the card was asked to hold and a fixed margin, so that the game's end never waits for
// it; a fill of what was asked leads as it would with no bound at all.
TEST(CardBound, TheLeadKeepsToWhatTheCardWasAskedFor) {
  constexpr Micros asked = 73'000;  // a pull being played, and the server's 50 ms
  constexpr Micros pulls = 1024 * 1'000'000LL / wavrate;
  for (const double fill : {0.05, 3.0, 100.0}) {
    Playback bounded(100, slack), free(100, slack);
    bounded.bound(1024, asked);
    std::vector<std::int16_t> buf(1024);
    Micros most = 0, unbounded = 0;
    const int first = static_cast<int>(fill * wavrate / 1024) + 1;
    for (int k = 0; k < first + 200; ++k) {
      const Micros now = k < first ? 0 : (k - first) * pulls;
      for (Playback* p : {&bounded, &free}) p->pull(now, buf.data(), 1024);
      most = std::max(most, bounded.lead());
      unbounded = std::max(unbounded, free.lead());
    }
    EXPECT_LE(most, asked + pulls + 50'000) << fill << " s";
    if (fill <= 0.05) EXPECT_EQ(most, unbounded);
    else EXPECT_GT(unbounded, fill * 1e6 / 2) << "the fill did not take the card ahead";
  }
}

}  // namespace
