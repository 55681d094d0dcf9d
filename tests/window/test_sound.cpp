// The window's sound through SDL's disk driver, which writes what the game gives the card to a
// file (and asks for it 13 % faster than a card would): every heartbeat tick of the game's
// trace is in it, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"
#include "sanitizer.h"
#include "xserver.h"

namespace {

qz::test::XServer& xserver() {
  static qz::test::XServer x(1280, 1024);
  return x;
}

// The single pulses of minlen to maxlen samples in a stream: the cone jumps up, lets go of the
// push, and jumps back down, with nothing else between.
int pulses(const std::vector<std::int16_t>& s, double minlen, double maxlen) {
  int n = 0;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i + 1] - s[i] <= 3000 || s[i] - s[i - 1] > 3000) continue;  // the start of a rise
    std::size_t j = i + 4;
    while (j + 1 < s.size() && std::abs(s[j + 1] - s[j]) < 1500) ++j;
    const auto len = static_cast<double>(j - i);
    int fall = 0;
    for (std::size_t k = j; k < j + 3 && k + 1 < s.size(); ++k) fall = std::min(fall, s[k + 1] - s[k]);
    if (fall <= -3000 && len >= minlen && len <= maxlen) ++n;
    i = j;
  }
  return n;
}

TEST(WindowSound, EveryHeartbeatTickReachesTheCard) {
  if (xserver().display().empty()) GTEST_SKIP() << xserver().why();
  qz::test::Scratch s;
  const std::string keys = s.write("play.keys", "1 p\n");
  qz::test::Child game({QZ_BINARY, "--keys", keys, "--frames", "100", "--trace", s.path("t.jsonl")},
                       {{"DISPLAY", xserver().display()}, {"WAYLAND_DISPLAY", ""},
                        {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOFILE", s.path("card.raw")},
                        {"LSAN_OPTIONS", qz::test::leaksuppressions()}},
                       s.path("err.txt"));
  ASSERT_EQ(game.wait(60), 0) << qz::test::readfile(s.path("err.txt"));

  // The trace's heartbeat ticks: 5 ms of 100 Hz, a single pulse (its wave does not fall within
  // it).
  int ticks = 0;
  std::vector<std::pair<double, int>> line;
  for (const auto& f : qz::test::readtrace(s.path("t.jsonl")))
    for (const auto& tone : f.at("tones").list())
      line.push_back({tone.nums()[0], static_cast<int>(tone.nums()[1])});
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const double ms = line[i + 1].first - line[i].first;
    const int hz = line[i].second;
    if (hz == 0 || ms < 4.5 || ms > 5.01 || 1000.0 / hz / 2 < ms) continue;
    ticks += hz == 100;
  }
  ASSERT_GT(ticks, 10);

  const std::string raw = qz::test::readfile(s.path("card.raw"));
  std::vector<std::int16_t> card(raw.size() / 2);
  for (std::size_t i = 0; i < card.size(); ++i)
    card[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                        static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
  // On the real clock, read by a device 13 % fast: 5 ms is 250 of its samples (220 before its
  // speed is known, and up to 300 where a busy machine let the card come close to the clock).
  // Every tick is there; other tones may look like single pulses too, but never more than
  // there were tones.
  const int found = pulses(card, 190, 300);
  EXPECT_GE(found, ticks);
  EXPECT_LE(found, static_cast<int>(line.size()) / 2);
}

}  // namespace
