// The game on ARM boards: the packages cross-built for arm64 and armhf, their program run under
// qemu's user-mode emulator, play the very game this build plays. The same keys give the same
// trace, frame by frame, the same pictures and the same samples: nothing of the game may hang
// on the size of a long or a pointer, on whether a char has a sign, or on the machine's floats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "package/shell.h"
#include "support/harness.h"

#ifndef QZ_CROSS_DIR
#define QZ_CROSS_DIR ""  // configured without QZ_CROSS_ARCHS: nothing is cross-built
#endif
#ifndef QZ_CROSS_ARCHS
#define QZ_CROSS_ARCHS ""
#endif

namespace {

using qz::test::quoted;
using qz::test::Scratch;
using qz::test::sh;

struct Machine {
  const char* arch;  // Debian's name
  const char* qemu;  // the emulator that runs its programs
};

const Machine kMachines[] = {{"arm64", "qemu-aarch64-static"}, {"armhf", "qemu-arm-static"}};

bool built(const std::string& arch) {
  const std::string list = std::string(",") + QZ_CROSS_ARCHS + ",";
  return list.find("," + arch + ",") != std::string::npos;
}

// splitmix64: the test's own dice, the same on every machine.
struct Dice {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// A game after game of keys typed at random from `from`: the ship's keys mostly, now and then a
// pause whose key is one of its helps (a free man, the magic bubble, the alien sign, the
// shields, a gift), and "p" for the next game once a game is over.
std::string randomgames(std::uint64_t seed, int frames, const std::string& prelude) {
  static const char* ship[] = {"space", "space", "space", ".", ",", ".", ",", "a", "a", "z", "x"};
  static const char* helps[] = {"m", "o", "o", "u", "i", "t", "space"};
  Dice dice{seed};
  std::string keys = prelude + "0+ p\n";
  for (int f = 1; f < frames; f += 1 + dice.below(5)) {
    const std::string at = std::to_string(f);
    keys += at + " " + ship[dice.below(std::size(ship))] + "\n";
    if (dice.below(40) == 0) keys += at + "+ p\n" + at + "+ " + helps[dice.below(std::size(helps))] + "\n";
    if (dice.below(60) == 0) keys += at + "+ p\n";
  }
  return keys;
}

struct Game {
  const char* what;
  std::string keys;
  long frames;
  bool wav;  // the samples too (rendered under the emulator they cost the most)
};

const std::vector<Game>& games() {
  static const std::vector<Game> all = {
      // Every screen of the menu: both pages of the instructions, six keys defined anew, the
      // speed typed with a digit taken back, the sound off and on, the dampening; then a game
      // on the new keys with each help of the pause, ended with Escape, and the menu again.
      {"menus_and_a_game_on_keys_defined_anew",
       "# seed 21\n0+ i\n0+ space\n0+ space\n0+ d\n0+ j\n0+ l\n0+ k\n0+ n\n0+ h\n0+ f\n"
       "0+ c\n0+ 3\n0+ 7\n0+ bs\n0+ 0\n0+ enter\n0+ s\n0+ s\n0+ m\n0+ p\n"
       "2 k\n4 f\n6 l\n8 f\n10 k\n12 f\n14 j\n16 f\n18 h\n20 f\n"
       "22 p\n22+ o\n30 f\n32 p\n32+ t\n40 f\n42 p\n42+ i\n50 n\n52 p\n52+ m\n60 f\n"
       "62 p\n62+ u\n70 f\n72 p\n72+ u\n80 k\n90 f\n100 esc\n100+ i\n100+ space\n100+ space\n",
       200, true},
      // Games at speed 30 with the dampening on: deaths, the alien, the magic bubble caught
      // and its gifts, the second level, game over and the games after it.
      {"games_at_speed_30", randomgames(54, 10000, "# seed 54\n0+ c\n0+ 3\n0+ 0\n0+ enter\n0+ m\n"),
       10000, false},
      // Games at the first speed, with their sound.
      {"games_with_their_sound", randomgames(7, 1500, "# seed 7\n"), 1500, true},
  };
  return all;
}

// Where the two runs first part: the line of the trace (its frame) or the byte of a file.
std::string firstdifference(const std::string& a, const std::string& b, bool lines) {
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const auto offset = at.first - a.begin();
  if (!lines) return "first different byte at " + std::to_string(offset);
  const auto line = std::count(a.begin(), at.first, '\n') + 1;
  const auto start = a.rfind('\n', offset) == std::string::npos ? 0 : a.rfind('\n', offset) + 1;
  return "first different line " + std::to_string(line) + ":\n  here:  " +
         a.substr(start, a.find('\n', start) - start).substr(0, 400) + "\n  there: " +
         b.substr(start, b.find('\n', start) - start).substr(0, 400);
}

void PrintTo(const Machine& m, std::ostream* os) { *os << m.arch; }
void PrintTo(const Game& g, std::ostream* os) { *os << g.what; }

class Cross : public testing::TestWithParam<std::tuple<Machine, Game>> {
 protected:
  static void SetUpTestSuite() {
    for (const Machine& m : kMachines) {
      if (!built(m.arch)) continue;
      auto root = std::make_unique<Scratch>();
      const std::string deb = std::string(QZ_CROSS_DIR) + "/" + m.arch + "/quazzles_" +
                              qz::test::changelogversion() + "_" + m.arch + ".deb";
      const auto r = sh("dpkg-deb -x " + quoted(deb) + " " + quoted(root->path("")));
      ASSERT_EQ(r.status, 0) << r.out;
      roots()[m.arch] = std::move(root);
    }
  }
  static void TearDownTestSuite() { roots().clear(); }
  static std::map<std::string, std::unique_ptr<Scratch>>& roots() {
    static std::map<std::string, std::unique_ptr<Scratch>> r;
    return r;
  }
  void SetUp() override {
    const Machine& m = std::get<0>(GetParam());
    if (!built(m.arch))
      GTEST_SKIP() << "configure with -DQZ_CROSS_ARCHS=" << m.arch << " to cross-build for it";
    ASSERT_TRUE(roots().count(m.arch)) << "the " << m.arch << " package did not unpack";
  }
  static std::string program(const Machine& m) {
    return std::string(m.qemu) + " " + quoted(roots()[m.arch]->path("usr/games/quazzles"));
  }
};

TEST_P(Cross, PlaysTheGameOfThisBuild) {
  const auto& [m, g] = GetParam();
  Scratch s;
  const std::string keys = s.write("game.keys", g.keys);
  auto play = [&](const std::string& cmd, const std::string& tag) {
    std::string args = " --headless --keys " + quoted(keys) + " --frames " +
                       std::to_string(g.frames) + " --trace " + quoted(s.path(tag + ".jsonl")) +
                       " --screenshot " + quoted(s.path(tag + ".png")) + " --console " +
                       quoted(s.path(tag + ".txt"));
    if (g.wav) args += " --wav " + quoted(s.path(tag + ".wav"));
    return sh("cd " + quoted(s.path("")) + " && " + cmd + args);
  };
  const auto here = play(quoted(QZ_BINARY), "here");
  ASSERT_EQ(here.status, 0) << here.out;
  const auto there = play(program(m), "there");
  ASSERT_EQ(there.status, 0) << there.out;
  EXPECT_EQ(there.out, here.out);

  std::vector<std::string> outputs = {".jsonl", ".png", ".txt"};
  if (g.wav) outputs.push_back(".wav");
  for (const std::string& ext : outputs) {
    const std::string a = qz::test::readfile(s.path("here" + ext));
    const std::string b = qz::test::readfile(s.path("there" + ext));
    ASSERT_FALSE(a.empty()) << ext;
    EXPECT_TRUE(a == b) << ext << ": " << a.size() << " bytes here, " << b.size() << " on "
                        << m.arch << "; " << firstdifference(a, b, ext == ".jsonl");
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Cross,
                         testing::Combine(testing::ValuesIn(kMachines), testing::ValuesIn(games())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).arch) + "_" +
                                  std::get<1>(info.param).what;
                         });

}  // namespace
