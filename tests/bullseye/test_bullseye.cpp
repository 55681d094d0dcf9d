// The libretro cores built in the Debian 11 root (tools/bullseye.sh) for systems as old as glibc
// 2.31: what they ask of the system, and the core played in that root by Debian 11's RetroArch
// and by the tests' own frontend, against this build's core on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libretro/retroarch.h"
#include "package/shell.h"
#include "support/harness.h"

#ifndef QZ_CORE
#define QZ_CORE ""
#define QZ_RETRO_DRIVE ""
#define QZ_CORE_INFO ""
#endif

namespace qz::test {
namespace {

const std::string kRoot = QZ_BULLSEYE_ROOT;
const std::string kOut = QZ_BULLSEYE_OUT;

struct Machine {
  const char* arch;
  const char* triplet;
  const char* qemu;  // the user-mode emulator that runs its programs here ("": none needed)
};
const Machine kMachines[] = {{"amd64", "x86_64-linux-gnu", ""},
                             {"arm64", "aarch64-linux-gnu", "qemu-aarch64-static"},
                             {"armhf", "arm-linux-gnueabihf", "qemu-arm-static"}};
void PrintTo(const Machine& m, std::ostream* os) { *os << m.arch; }

// Why there are no Debian 11 cores to test ("" when there are): only the plain build makes
// them, and only where it can make the root.
std::string nocores() {
  if (kOut.empty()) return "only the plain run of make test builds the Debian 11 cores";
  if (std::filesystem::exists(kOut + "/skipped"))
    return "no Debian 11 root: " + readfile(kOut + "/skipped");
  return "";
}
#define QZ_NEED_CORES() \
  if (const std::string why = nocores(); !why.empty()) GTEST_SKIP() << why

// What a core asks of the system that Debian 11 lacks: a library other than the C library's and
// libgcc_s, or a symbol version newer than glibc 2.31 (the C++ library's count as newer).
std::vector<std::string> toonew(const std::string& core) {
  std::vector<std::string> found;
  static const std::set<std::string> libraries = {"libc.so.6", "libm.so.6", "libgcc_s.so.1",
                                                  "libpthread.so.0", "libdl.so.2",
                                                  "ld-linux-x86-64.so.2", "ld-linux-armhf.so.3",
                                                  "ld-linux-aarch64.so.1"};
  const Shell needed = sh("objdump -p " + quoted(core));
  EXPECT_EQ(needed.status, 0) << needed.out;
  std::smatch m;
  for (auto s = needed.out; std::regex_search(s, m, std::regex(R"(NEEDED\s+(\S+))"));
       s = m.suffix())
    if (!libraries.count(m[1])) found.push_back(m[1]);
  const Shell symbols = sh("objdump -T " + quoted(core));
  EXPECT_EQ(symbols.status, 0) << symbols.out;
  for (auto s = symbols.out; std::regex_search(s, m, std::regex(R"((GLIBC\w*|CXXABI)_([0-9.]+))"));
       s = m.suffix()) {
    int major = 0, minor = 0;
    std::sscanf(m[2].str().c_str(), "%d.%d", &major, &minor);
    if (m[1] != "GLIBC" || major > 2 || (major == 2 && minor > 31)) found.push_back(m[0]);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

using Cores = testing::TestWithParam<Machine>;

TEST_P(Cores, AskNothingNewerThanDebian11Has) {
  QZ_NEED_CORES();
  const std::string core = kOut + "/" + GetParam().arch + "/quazzles_libretro.so";
  EXPECT_EQ(toonew(core), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Machines, Cores, testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.arch); });

TEST(CoreOfThisBuild, AsksForTheNewerLibrariesTheCheckFinds) {
  // Debian 12's compiler gives a core that Debian 11 cannot load, and the check says so.
  if (std::string(QZ_CORE).empty()) GTEST_SKIP() << "this build has no libretro core";
  const auto found = toonew(QZ_CORE);
  EXPECT_NE(std::find(found.begin(), found.end(), "libstdc++.so.6"), found.end());
}

// A folder inside the root, seen from here (path()) and from inside it (inside()).
class RootScratch {
 public:
  RootScratch() {
    if (kRoot.empty()) return;
    const auto* t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "-" + t->name();
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    inside_ = "/quazzles/tests/" + name;
    std::filesystem::remove_all(kRoot + inside_);
    std::filesystem::create_directories(kRoot + inside_);
  }
  ~RootScratch() {
    if (!kRoot.empty()) std::filesystem::remove_all(kRoot + inside_);
  }
  std::string path(const std::string& name) const { return kRoot + inside_ + "/" + name; }
  std::string inside(const std::string& name) const { return inside_ + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }

 private:
  std::string inside_;
};

// Runs a command inside the root, with its own /proc, this machine's /dev and a /tmp of its own,
// in a mount namespace of its own (nothing stays mounted after) and a network of its own: its X
// server is then its own, not one of this machine's or another test's with the same number.
Shell inroot(const std::string& cmd) {
  return sh("unshare -m -n sh -c " +
            quoted("mount -t proc proc " + quoted(kRoot + "/proc") + " && mount --rbind /dev " +
                   quoted(kRoot + "/dev") + " && mount -t tmpfs tmpfs " +
                   quoted(kRoot + "/tmp") + " && chroot " + quoted(kRoot) + " sh -c " +
                   quoted(cmd)));
}

// The tests' frontend and a core of the root for a machine: the root's own programs for amd64,
// for ARM the cross-built ones under qemu with Debian 11's C library of that machine (its cross
// packages keep it in the root's /usr/TRIPLET/lib).
std::string rootdrive(const Machine& m, const std::string& args, const std::string& dir) {
  const std::string bin = std::string("/quazzles/out/") + m.arch + "/";
  if (!*m.qemu) return "cd " + quoted(dir) + " && " + bin + "retro_drive " + args;
  return std::string(m.qemu) + " -L " + quoted(kRoot + "/usr/" + m.triplet) +
         " -E LD_LIBRARY_PATH=/lib " +
         quoted(kRoot + bin + "retro_drive") + " " + args;
}

struct Drive {
  const char* what;
  const char* script;  // "STATE" is the run's own name
  int runs;
  const char* then;  // loads the state the other side saved, and plays on
  int thenruns;
};
const Drive kDrives[] = {
    // The menus from the keyboard, a game on the RetroPad, and "q" to close the core.
    {"the_menus_a_game_on_the_pad_and_quit",
     "10 key i\n20 key space\n30 key s\n40 key p\n60 pad 0 b down\n90 pad 0 b up\n"
     "100 pad 0 left down\n140 pad 0 left up\n300 key esc\n400 key q\n",
     600, nullptr, 0},
    // A state saved in the middle of a game and loaded by the other side's fresh core.
    {"a_state_saved_here_goes_on_there",
     "1 key p\n5 key space\n20 key a\n100 pad 0 b down\n110 pad 0 b up\n140 save STATE.state\n"
     "200 key space\n",
     300, "1 load OTHER.state\n10 key space\n20 key ,\n40 key space\n", 300},
};
void PrintTo(const Drive& d, std::ostream* os) { *os << d.what; }

using Played = testing::TestWithParam<std::tuple<Machine, Drive>>;

TEST_P(Played, GoesAsThisBuildsCoreGoesHere) {
  QZ_NEED_CORES();
  const auto& [m, d] = GetParam();
  RootScratch s;
  auto drive = [&](bool there, const std::string& script, int runs) {
    const std::string tag = there ? "there" : "here";
    std::string text = script;
    text = std::regex_replace(text, std::regex("STATE"), tag);
    text = std::regex_replace(text, std::regex("OTHER"), there ? "here" : "there");
    const std::string file = s.write(tag + ".drive", text);
    if (!there)
      return sh("cd " + quoted(s.path("")) + " && " + quoted(QZ_RETRO_DRIVE) +
                " --var quazzles_seed=5 " + quoted(QZ_CORE) + " " + quoted(file) + " " +
                std::to_string(runs) + " here");
    const bool qemu = *m.qemu;
    const std::string args = std::string("--var quazzles_seed=5 ") +
                             (qemu ? quoted(kRoot) : "") + "/quazzles/out/" + m.arch +
                             "/quazzles_libretro.so " + (qemu ? file : s.inside(tag + ".drive")) +
                             " " + std::to_string(runs) + " there";
    return qemu ? sh("cd " + quoted(s.path("")) + " && " + rootdrive(m, args, ""))
                : inroot(rootdrive(m, args, s.inside("")));
  };
  auto expectsame = [&](std::vector<std::string> outputs) {
    for (const auto& o : outputs) {
      std::string here = readfile(s.path("here" + o)), there = readfile(s.path("there" + o));
      if (o == ".log") {
        const std::regex timed(R"( in [0-9.]+ ms)");
        here = std::regex_replace(here, timed, " in some ms");
        there = std::regex_replace(there, timed, " in some ms");
      }
      EXPECT_FALSE(here.empty()) << o;
      EXPECT_TRUE(here == there) << o << " differs";
    }
  };
  for (bool there : {false, true}) {
    const Shell r = drive(there, d.script, d.runs);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::vector<std::string> outputs = {".png", ".s16", ".runs", ".log"};
  if (d.then) outputs.push_back(".state");
  expectsame(outputs);
  if (!d.then) return;
  // Each side loads the other's state: this machine's core the root's, and the reverse.
  for (bool there : {false, true}) {
    const Shell r = drive(there, d.then, d.thenruns);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  expectsame({".png", ".s16", ".runs", ".log"});
}

INSTANTIATE_TEST_SUITE_P(Machines, Played,
                         testing::Combine(testing::ValuesIn(kMachines), testing::ValuesIn(kDrives)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).arch) + "_" +
                                  std::get<1>(info.param).what;
                         });

TEST(Package, InstallsInDebian11WithApt) {
  QZ_NEED_CORES();
  RootScratch s;
  const std::string deb = QZ_CORE_DEB;
  const std::string name = deb.substr(deb.rfind('/') + 1);
  std::filesystem::copy_file(deb, s.path(name));
  const Shell installed = inroot("DEBIAN_FRONTEND=noninteractive apt-get install -y " +
                                 s.inside(name) + " && dpkg -L libretro-quazzles");
  EXPECT_EQ(installed.status, 0) << installed.out;
  // The installed core plays as this build's does here.
  const Shell played = inroot("cd " + s.inside("") + " && /quazzles/out/amd64/retro_drive " +
                              "/usr/lib/x86_64-linux-gnu/libretro/quazzles_libretro.so - 20 package");
  EXPECT_EQ(played.status, 0) << played.out;
  const Shell here = sh("cd " + quoted(s.path("")) + " && " + quoted(QZ_RETRO_DRIVE) + " " +
                        quoted(QZ_CORE) + " - 20 build");
  ASSERT_EQ(here.status, 0) << here.out;
  EXPECT_EQ(readfile(s.path("package.runs")), readfile(s.path("build.runs")));
  const Shell removed = inroot("apt-get remove -y --purge libretro-quazzles");
  EXPECT_EQ(removed.status, 0) << removed.out;
}

// Debian 11's RetroArch (1.7.3) in the root under Xvfb, with the root's amd64 core, no content
// and the game focus off (its key F8 takes its own screenshot; "p" goes to the core), without
// rewinding (RetroArch's default) but where a test says.
class RetroArch173 : public testing::Test {
 protected:
  void SetUp() override {
    QZ_NEED_CORES();
    s_.write("retroarch.cfg",
             retroarchconfig(s_.inside(""), "/quazzles/out/amd64", s_.inside(""), false, false));
    std::filesystem::copy_file(QZ_CORE_INFO, s_.path("quazzles_libretro.info"));
    const std::string core = QZ_CORE, info = QZ_CORE_INFO;
    here_.write("retroarch.cfg", retroarchconfig(here_.path(""), core.substr(0, core.rfind('/')),
                                                 info.substr(0, info.rfind('/')), false, false));
  }

  // Plays the core with `keys` typed into its window once it takes keys, then takes RetroArch's
  // screenshot and closes it; returns its log. In the root, or (here) this machine's RetroArch
  // with this build's core in here_. hold KEY holds a key of RetroArch's own for a while: it
  // reads them once a frame, and a loaded machine's frames are slow.
  // With `withcore` false it starts at its own menu, no core loaded (Xvfb's screen kept in the
  // folder), and `keys`, typed there, start the core.
  std::string play(const std::string& keys, bool here = false, bool withcore = true) {
    const std::string core = here ? std::string(QZ_CORE) : "/quazzles/out/amd64/quazzles_libretro.so";
    const std::string dir = here ? here_.path("") : s_.inside("");
    // It takes keys once the core runs, a while after its log says so (a loaded machine takes a
    // while to start it; each version says it its own way).
    const std::string started =
        "for i in $(seq 300); do grep -q '" +
        std::string(here || !withcore ? "quazzles] started" : "SRAM will not be saved") +
        "' retroarch.log && break; sleep 0.1; done\nsleep 2\n";
    const std::string script =
        "cd " + quoted(dir) + "\nretroarch -v -c retroarch.cfg" +
        (withcore ? " -L " + quoted(core) : std::string()) +
        // More frames than it plays before it is closed.
        " --max-frames 100000 > retroarch.log 2>&1 &\npid=$!\n" + kFindRetroArchWindow +
        "hold() { xdotool keydown $1; sleep 0.3; xdotool keyup $1; }\n" +
        (withcore ? started + keys : keys + "\n" + started) +
        // F8 until a screenshot comes (1.7.3's name starts with "-").
        "\nfor i in $(seq 60); do hold F8; sleep 0.2; ls ./*.png >/dev/null 2>&1 && break;"
        " done\nkill $pid; wait $pid; true\n";
    const Shell r =
        here ? sh(underxvfb(quoted(dir), quoted(here_.write("play.sh", script)), !withcore))
             : inroot(underxvfb(dir, (s_.write("play.sh", script), s_.inside("play.sh")), !withcore));
    EXPECT_EQ(r.status, 0) << r.out;
    return readfile(folder(here) + "/retroarch.log");
  }
  std::string folder(bool here) const { return here ? here_.path("") : s_.path(""); }
  // RetroArch's screenshot, named for the time it was taken.
  std::string shot(bool here = false) const {
    for (const auto& e : std::filesystem::directory_iterator(folder(here)))
      if (e.path().extension() == ".png") return e.path().string();
    ADD_FAILURE() << "RetroArch took no screenshot";
    return folder(here) + "/none.png";
  }
  // The game's yellow bubbles in RetroArch's screenshot; the menu has none.
  int yellow(bool here = false) const {
    const auto px = pngrgb(shot(here));
    EXPECT_EQ(px.size(), 640u * 480 * 3);
    int n = 0;
    for (std::size_t i = 0; i + 2 < px.size(); i += 3)
      n += px[i] == 0xff && px[i + 1] == 0xff && px[i + 2] == 0x55;
    return n;
  }

  RootScratch s_;
  Scratch here_;
};

TEST_F(RetroArch173, StartsTheCoreWithoutContentAtTheHeadlessMenu) {
  const std::string log = play("");
  EXPECT_NE(log.find("[quazzles] started"), std::string::npos) << log;
  Scratch here;
  const RunResult r = run({"--headless", "--screenshot", here.path("menu.png")});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(pngrgb(shot()), pngrgb(here.path("menu.png")));
}

// A player's way to a core that needs no content in Debian 11's RetroArch, which has no list of
// them: its main menu's Load Core, the core (the only one in its folder), then Start Core (the
// second entry once a core is loaded, under a Quick Menu). RetroArch's picture is then the
// headless game's menu.
TEST_F(RetroArch173, LoadCoreThenStartCoreStartsTheGame) {
  std::filesystem::create_directory(s_.path("cores"));
  std::filesystem::copy_file(kOut + "/amd64/quazzles_libretro.so",
                             s_.path("cores/quazzles_libretro.so"));
  s_.write("retroarch.cfg",
           retroarchconfig(s_.inside(""), s_.inside("cores"), s_.inside(""), false, false));
  const std::string log = play(menukeys("Return Return Down Return"), false, false);
  EXPECT_NE(log.find("[quazzles] started"), std::string::npos) << log;
  Scratch here;
  const RunResult r = run({"--headless", "--screenshot", here.path("menu.png")});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(pngrgb(shot()), pngrgb(here.path("menu.png")));
}

// Rewinding saves a state at every frame: the key typed at the menu still reaches the game.
TEST_F(RetroArch173, KeysTypedIntoItsWindowStartAGame) {
  for (bool rewind : {false, true}) {
    SCOPED_TRACE(rewind ? "rewinding" : "not rewinding");
    s_.write("retroarch.cfg", retroarchconfig(s_.inside(""), "/quazzles/out/amd64",
                                              s_.inside(""), false, rewind));
    for (const auto& e : std::filesystem::directory_iterator(s_.path("")))
      if (e.path().extension() == ".png") std::filesystem::remove(e.path());
    const std::string log = play("xdotool key p; sleep 1");
    EXPECT_EQ(log.find("Initializing rewind buffer") != std::string::npos, rewind) << log;
    EXPECT_GT(yellow(), 200);
  }
}

TEST_F(RetroArch173, StatesGoBothWaysWithThisMachinesRetroArch) {
  // A game started and its state saved (F2) in one RetroArch, loaded (F4) at the other's menu:
  // the other goes on with the game. 1.7.3 hands 1.14's file over in its container, and the
  // core takes its own state out of it.
  for (bool from173 : {true, false}) {
    SCOPED_TRACE(from173 ? "saved in 1.7.3" : "saved here");
    play("xdotool key p; sleep 1; hold F2; sleep 1", !from173);
    const std::string bytes = readfile(folder(!from173) + "/Quazzles.state");
    std::ofstream(folder(from173) + "/Quazzles.state", std::ios::binary)
        << bytes;
    for (const auto& e : std::filesystem::directory_iterator(folder(from173)))
      if (e.path().extension() == ".png") std::filesystem::remove(e.path());
    const std::string log = play("hold F4; sleep 1", from173);
    EXPECT_NE(log.find("state loaded: "), std::string::npos) << log;
    EXPECT_EQ(log.find("state refused"), std::string::npos) << log;
    EXPECT_GT(yellow(from173), 200);
  }
}

}  // namespace
}  // namespace qz::test
