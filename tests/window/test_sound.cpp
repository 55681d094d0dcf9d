// The window's sound through SDL's disk driver, which writes what the game gives the card to a
// file (and asks for it 13 % faster than a card would): every heartbeat tick of the game's
// trace is in it, whole, and after a pause that let go of the card, too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "sanitizer.h"
#include "xserver.h"

namespace {

using qz::test::Env;

qz::test::XServer& xserver() {
  static qz::test::XServer x(1280, 1024);
  return x;
}

// The single pulses of minlen to maxlen samples in a stream: the cone jumps up, lets go of the
// push, and jumps back down, with nothing else between. A rise that is not followed by a fall (a
// tone stopped with the cone up) ends where the next jump begins, and that jump is looked at
// afresh: a tick straight after such a tone is a pulse of its own.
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
    i = j - 1;
  }
  return n;
}

std::vector<std::pair<double, int>> tones(const std::string& trace) {
  std::vector<std::pair<double, int>> line;
  for (const auto& f : qz::test::readtrace(trace))
    for (const auto& tone : f.at("tones").list())
      line.push_back({tone.nums()[0], static_cast<int>(tone.nums()[1])});
  return line;
}

// The heartbeat's ticks from `after` ms on: 5 ms of 100 Hz, a single pulse (its wave does not
// fall within it).
int ticks(const std::vector<std::pair<double, int>>& line, double after = 0) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i)
    n += line[i].second == 100 && line[i + 1].first - line[i].first == 5 && line[i].first > after;
  return n;
}

// The most single pulses the tones can make: a tone of f Hz held for d ms rises at most
// d f / 1000 + 1 times, and only a tone under about 190 Hz has half waves as long as 170 samples
// on the card (at most 1.5 times the 22050 / f of a card on time). A tick the game was slow to
// stop on a busy machine (100 Hz for 30 ms) makes several.
int rises(const std::vector<std::pair<double, int>>& line) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const int f = line[i].second;
    if (f > 0 && 22050.0 / f * 1.5 >= 170)
      n += static_cast<int>(std::floor((line[i + 1].first - line[i].first) * f / 1000)) + 1;
  }
  return n;
}

std::vector<std::int16_t> samples(const std::string& path) {
  const std::string raw = qz::test::readfile(path);
  std::vector<std::int16_t> card(raw.size() / 2);
  for (std::size_t i = 0; i < card.size(); ++i)
    card[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                        static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
  return card;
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

  const auto line = tones(s.path("t.jsonl"));
  const int ticks = ::ticks(line);
  ASSERT_GT(ticks, 10);
  const auto card = samples(s.path("card.raw"));
  // On the real clock, read by a device 13 % fast: 5 ms is 250 of its samples (220 before its
  // speed is known, and up to 300 where a busy machine let the card come close to the clock).
  // A busy machine also holds the disk driver's thread back, so that it writes slower than the
  // real clock; the timeline is then read at the slowest speed a card is taken to have, 0.8:
  // 176 samples. Every tick is there; other low tones may look like single pulses too, but
  // never more than they can make.
  const int found = pulses(card, 170, 300);
  EXPECT_GE(found, ticks);
  EXPECT_LE(found, rises(line));
}

// The game pauses and waits for a key, long enough for the window to let go of the card (a
// second, and a second more); the key opens it again (SDL's disk driver starts its file afresh) and play goes on:
// every tick after the pause reaches the card, the first one too.
TEST(WindowSound, TheCardTakenAgainAfterAPauseMissesNoTick) {
  if (xserver().display().empty()) GTEST_SKIP() << xserver().why();
  qz::test::Scratch s;
  const std::string keys = s.write("pause.keys", "1 p\n20 p\n");
  Env env({{"DISPLAY", xserver().display()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
           {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", s.path("card.raw")}});
  std::atomic<bool> stop{false};
  std::thread player([&] {
    auto push = [&](Uint32 type, const char* text = nullptr) {
      SDL_Event ev{};
      ev.type = type;
      if (text) {
        std::snprintf(ev.text.text, sizeof ev.text.text, "%s", text);
      } else {
        ev.key.keysym.scancode = SDL_SCANCODE_PERIOD;
        ev.key.keysym.sym = SDLK_PERIOD;
        ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      }
      while (!stop && SDL_PushEvent(&ev) != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    while (!stop && !SDL_WasInit(SDL_INIT_VIDEO))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The key goes in once the card has been let go of: its file, which the disk driver writes
    // every few milliseconds while the card is open, has stopped growing for a second. (On a
    // busy machine the 20 frames before the pause may take seconds; a key typed before it would
    // end the pause at once.)
    std::uintmax_t size = 0;
    auto still = std::chrono::steady_clock::now();
    while (!stop) {
      std::error_code e;
      const std::uintmax_t now = std::filesystem::file_size(s.path("card.raw"), e);
      if (e || now != size) {
        size = e ? 0 : now;
        still = std::chrono::steady_clock::now();
      } else if (size > 0 && std::chrono::steady_clock::now() - still >= std::chrono::seconds(1)) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    push(SDL_KEYDOWN);
    push(SDL_TEXTINPUT, ".");
    push(SDL_KEYUP);
  });
  // The run ends after 40 frames of play past the pause, however slow a busy machine makes them.
  const auto r =
      qz::test::run({"--keys", keys, "--frames", "60", "--trace", s.path("t.jsonl")});
  stop = true;
  player.join();
  ASSERT_EQ(r.status, 0) << r.err;

  // The frame that paused, and the one after the pause.
  const auto frames = qz::test::readtrace(s.path("t.jsonl"));
  double paused = 0, resumed = 0;
  for (std::size_t i = 1; i < frames.size(); ++i)
    if (frames[i]["t"] - frames[i - 1]["t"] > 1500) {
      paused = frames[i - 1]["t"];
      resumed = frames[i]["t"];
    }
  ASSERT_GT(resumed - paused, 1500) << "the game never waited in its pause";
  const int after = ticks(tones(s.path("t.jsonl")), paused);
  ASSERT_GT(after, 3);
  const auto card = samples(s.path("card.raw"));
  EXPECT_GE(pulses(card, 170, 300), after);  // (as above)
  // The card was let go of: its file holds only what came after the pause.
  const double end = frames.back()["t"];
  EXPECT_LT(static_cast<double>(card.size()), (end - paused + 500) * 44.1 * 1.3);
}

}  // namespace
