// The game on ARM boards: the packages cross-built for arm64 and armhf, their program and their
// libretro core run under qemu's user-mode emulator, play the very game this build plays. The
// same keys give the same trace, frame by frame, the same pictures, the same samples and the
// same saved states: nothing of the game may hang on the size of a long or a pointer, on whether
// a char has a sign, on the machine's floats, or on how its stacks are switched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "package/shell.h"
#include "support/drives.h"
#include "support/harness.h"

#ifndef QZ_CROSS_DIR
#define QZ_CROSS_DIR ""  // configured without QZ_CROSS_ARCHS: nothing is cross-built
#endif
#ifndef QZ_CROSS_ARCHS
#define QZ_CROSS_ARCHS ""
#endif
#ifndef QZ_CROSS_DRIVES
#define QZ_CROSS_DRIVES ""  // configured without the libretro core
#define QZ_RETRO_DRIVE ""
#define QZ_CORE ""
#endif

namespace {

using qz::test::drive;
using qz::test::Drive;
using qz::test::driveoutputs;
using qz::test::drives;
using qz::test::expectsame;
using qz::test::quoted;
using qz::test::Scratch;
using qz::test::sh;

struct Machine {
  const char* arch;     // Debian's name
  const char* triplet;  // its multiarch folder
  const char* qemu;     // the emulator that runs its programs
};

const Machine kMachines[] = {{"arm64", "aarch64-linux-gnu", "qemu-aarch64-static"},
                             {"armhf", "arm-linux-gnueabihf", "qemu-arm-static"}};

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
  const char* options = "";
};

const std::vector<Game>& games() {
  static const std::vector<Game> all = {
      // Every screen of the menu: both pages of the instructions, six keys defined anew (one
      // of them a code past 127, which a char would take for negative on a PC and not on an
      // ARM board), the speed typed with a digit taken back, the sound off and on, the dampening; then a game
      // on the new keys with each help of the pause, ended with Escape, and the menu again.
      {"menus_and_a_game_on_keys_defined_anew",
       "# seed 21\n0+ i\n0+ space\n0+ space\n0+ d\n0+ j\n0+ l\n0+ k\n0+ n\n0+ #233\n0+ f\n"
       "0+ c\n0+ 3\n0+ 7\n0+ bs\n0+ 0\n0+ enter\n0+ s\n0+ s\n0+ m\n0+ p\n"
       "2 k\n4 f\n6 l\n8 f\n10 k\n12 f\n14 j\n16 f\n18 #233\n20 f\n"
       "22 p\n22+ o\n30 f\n32 p\n32+ t\n40 f\n42 p\n42+ i\n50 n\n52 p\n52+ m\n60 f\n"
       "62 p\n62+ u\n70 f\n72 p\n72+ u\n80 k\n90 f\n100 esc\n100+ i\n100+ space\n100+ space\n",
       200, true},
      // Games at speed 30 with the dampening on: deaths, the alien, the magic bubble caught
      // and its gifts, the second level, game over and the games after it.
      {"games_at_speed_30", randomgames(54, 10000, "# seed 54\n0+ c\n0+ 3\n0+ 0\n0+ enter\n0+ m\n"),
       10000, false},
      // Games at the first speed, with their sound.
      {"games_with_their_sound", randomgames(7, 1500, "# seed 7\n"), 1500, true},
      // Games of a second a frame, 83 minutes on the game's clock: past 2^31 and 2^32
      // microseconds, where a count of them in 32 bits would wrap.
      {"games_past_an_hour", randomgames(3, 5000, "# seed 3\n"), 5000, false, "--frame-ms 1000"},
  };
  return all;
}

void PrintTo(const Machine& m, std::ostream* os) { *os << m.arch; }
void PrintTo(const Game& g, std::ostream* os) { *os << g.what; }

// The packages of a machine, unpacked once a test program: the program's and, where the source
// makes one, the core's (before it does, the core comes from the package's build tree).
class Unpacked {
 public:
  static const Unpacked& of(const Machine& m) {
    static std::map<std::string, std::unique_ptr<Unpacked>> all;
    auto& u = all[m.arch];
    if (!u) u = std::make_unique<Unpacked>(m);
    return *u;
  }
  explicit Unpacked(const Machine& m) {
    const std::string dir = std::string(QZ_CROSS_DIR) + "/" + m.arch + "/";
    const std::string version = qz::test::changelogversion() + "_" + m.arch + ".deb";
    const bool corepackage =
        qz::test::readfile(std::string(QZ_SOURCE_DIR) + "/debian/control")
            .find("\nPackage: libretro-quazzles\n") != std::string::npos;
    std::vector<std::string> debs = {dir + "quazzles_" + version};
    if (corepackage) debs.push_back(dir + "libretro-quazzles_" + version);
    for (const auto& deb : debs) {
      const auto r = sh("dpkg-deb -x " + quoted(deb) + " " + quoted(root_.path("")));
      if (r.status != 0) error_ += r.out;
    }
    program = std::string(m.qemu) + " " + quoted(root_.path("usr/games/quazzles"));
    core = corepackage ? root_.path(std::string("usr/lib/") + m.triplet + "/libretro/quazzles_libretro.so")
                       : dir + "src/obj-" + m.triplet + "/quazzles_libretro.so";
    drive = std::string(m.qemu) + " " + quoted(std::string(QZ_CROSS_DRIVES) + "/" + m.arch + "/retro_drive");
  }
  const std::string& error() const { return error_; }
  std::string program;  // the command that runs the package's program
  std::string core;     // the core's file
  std::string drive;    // the command that runs the tests' frontend built for the machine

 private:
  Scratch root_;
  std::string error_;
};

template <typename Case>
class OnBoard : public testing::TestWithParam<std::tuple<Machine, Case>> {
 protected:
  void SetUp() override {
    const Machine& m = std::get<0>(this->GetParam());
    if (!built(m.arch))
      GTEST_SKIP() << "configure with -DQZ_CROSS_ARCHS=" << m.arch << " to cross-build for it";
    ASSERT_EQ(Unpacked::of(m).error(), "") << "the " << m.arch << " packages did not unpack";
  }
};

using Cross = OnBoard<Game>;

TEST_P(Cross, PlaysTheGameOfThisBuild) {
  const auto& [m, g] = GetParam();
  Scratch s;
  const std::string keys = s.write("game.keys", g.keys);
  auto play = [&](const std::string& cmd, const std::string& tag) {
    std::string args = " --headless " + std::string(g.options) + " --keys " + quoted(keys) + " --frames " +
                       std::to_string(g.frames) + " --trace " + quoted(s.path(tag + ".jsonl")) +
                       " --screenshot " + quoted(s.path(tag + ".png")) + " --console " +
                       quoted(s.path(tag + ".txt"));
    if (g.wav) args += " --wav " + quoted(s.path(tag + ".wav"));
    return sh("cd " + quoted(s.path("")) + " && " + cmd + args);
  };
  const auto here = play(quoted(QZ_BINARY), "here");
  ASSERT_EQ(here.status, 0) << here.out;
  const auto there = play(Unpacked::of(m).program, "there");
  ASSERT_EQ(there.status, 0) << there.out;
  EXPECT_EQ(there.out, here.out);
  std::vector<std::string> outputs = {".jsonl", ".png", ".txt"};
  if (g.wav) outputs.push_back(".wav");
  expectsame(s, m.arch, outputs);
}

INSTANTIATE_TEST_SUITE_P(Boards, Cross,
                         testing::Combine(testing::ValuesIn(kMachines), testing::ValuesIn(games())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).arch) + "_" +
                                  std::get<1>(info.param).what;
                         });

using CrossCore = OnBoard<Drive>;

TEST_P(CrossCore, PlaysTheGameOfThisBuildsCore) {
  const auto& [m, d] = GetParam();
  if (std::string(QZ_CORE).empty()) GTEST_SKIP() << "this build has no libretro core";
  const Unpacked& u = Unpacked::of(m);
  Scratch s;
  const std::vector<std::string> outputs = driveoutputs(d);
  const auto here = drive(s, quoted(QZ_RETRO_DRIVE), QZ_CORE, "here", d.script, d.runs);
  ASSERT_EQ(here.status, 0) << here.out;
  const auto there = drive(s, u.drive, u.core, "there", d.script, d.runs);
  ASSERT_EQ(there.status, 0) << there.out;
  expectsame(s, m.arch, outputs);
  if (!d.then) return;
  const auto loaded = drive(s, quoted(QZ_RETRO_DRIVE), QZ_CORE, "here", d.then, d.thenruns);
  ASSERT_EQ(loaded.status, 0) << loaded.out;
  const auto loadedthere = drive(s, u.drive, u.core, "there", d.then, d.thenruns);
  ASSERT_EQ(loadedthere.status, 0) << loadedthere.out;
  expectsame(s, m.arch, {".png", ".s16", ".runs", ".log"});
}

INSTANTIATE_TEST_SUITE_P(Boards, CrossCore,
                         testing::Combine(testing::ValuesIn(kMachines), testing::ValuesIn(drives())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).arch) + "_" +
                                  std::get<1>(info.param).what;
                         });

}  // namespace
