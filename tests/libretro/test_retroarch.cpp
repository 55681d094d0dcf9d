// The core in Debian's RetroArch itself, under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libretro/retroarch.h"
#include "package/shell.h"
#include "support/harness.h"

namespace qz::test {
namespace {

class RetroArch : public testing::Test {
 protected:
  void SetUp() override {
#if QZ_SANITIZED
    GTEST_SKIP() << "RetroArch cannot load a core built with the sanitizers";
#endif
    ASSERT_EQ(sh("command -v retroarch xvfb-run dbus-run-session xdotool").status, 0)
        << "tools/install-deps.sh test installs RetroArch, Xvfb, D-Bus and xdotool";
    const std::string home = dir_.path("");
    const std::string core = QZ_CORE;
    const std::string info = QZ_CORE_INFO;
    dir_.write("retroarch.cfg", retroarchconfig(home, core.substr(0, core.rfind('/')),
                                                info.substr(0, info.rfind('/')), focus()));
  }

  // Runs RetroArch with the core and no content for `frames` frames, with `while` run beside it
  // (the window's id in $w), and returns its log; its last picture is in shot().
  // With `withcore` false RetroArch starts at its own menu, no core loaded.
  std::string play(int frames, const std::string& beside = "", const std::string& more = "",
                   bool withcore = true, bool screen = false) {
    if (!more.empty())
      dir_.write("retroarch.cfg", readfile(dir_.path("retroarch.cfg")) + more);
    const std::string script = dir_.write("play.sh",
        "retroarch -v -c " + quoted(dir_.path("retroarch.cfg")) +
        (withcore ? " -L " + quoted(QZ_CORE) : std::string()) +
        " --max-frames " + std::to_string(frames) + " --max-frames-ss --max-frames-ss-path " +
        quoted(shot()) + " > " + quoted(dir_.path("retroarch.log")) + " 2>&1 &\n"
        "pid=$!\n" + kFindRetroArchWindow + beside + "\nwait $pid\n");
    const Shell r = sh("cd " + quoted(dir_.path("")) + " && " +
                       underxvfb(quoted(dir_.path("")), quoted(script), screen));
    EXPECT_EQ(r.status, 0) << r.out;
    return readfile(dir_.path("retroarch.log"));
  }
  std::string shot() const { return dir_.path("shot.png"); }
  // The game focus on: the keys go to the core (all but the rewind test's).
  static bool focus() {
    return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) !=
           "RewindsTheCoreFrameByFrame";
  }

  Scratch dir_;
};

TEST_F(RetroArch, StartsTheCoreWithoutContentAtTheHeadlessMenu) {
  const std::string log = play(60);
  EXPECT_NE(log.find("[quazzles] started"), std::string::npos) << log;
  const RunResult r = run({"--headless", "--screenshot", dir_.path("menu.png")});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(pngrgb(shot()), pngrgb(dir_.path("menu.png")));
}

// Run-ahead runs the core ahead of what it shows, in the window's instance or a second one:
// every picture it shows is still the game's, the menu's included, which changes only once.
TEST_F(RetroArch, RunningAheadShowsTheMenu) {
  const RunResult r = run({"--headless", "--screenshot", dir_.path("menu.png")});
  ASSERT_EQ(r.status, 0);
  struct Case {
    const char* frames;
    const char* second;
  } cases[] = {{"1", "false"}, {"4", "false"}, {"2", "true"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.frames) + " frames, second instance " + c.second);
    const std::string log = play(90, "", std::string("run_ahead_enabled = \"true\"\nrun_ahead_frames = \"") +
                                 c.frames + "\"\nrun_ahead_secondary_instance = \"" + c.second + "\"\n");
    EXPECT_NE(log.find("[quazzles] started"), std::string::npos) << log;
    EXPECT_EQ(log.find("state refused"), std::string::npos) << log;
    EXPECT_EQ(pngrgb(shot()), pngrgb(dir_.path("menu.png")));
  }
}

// A player who has installed the core finds it in the main menu's list of cores that need no
// content ("Standalone Cores", a tab of the Ozone menu, the ninth), and starting it there starts
// the game. The test ends RetroArch itself once the game has started.
TEST_F(RetroArch, ItsStandaloneCoresListStartsTheGame) {
  std::string config = readfile(dir_.path("retroarch.cfg"));
  config.replace(config.find("menu_driver = \"rgui\""), 20, "menu_driver = \"ozone\"");
  // At the core's pace with no core yet, its menu would run too fast to take a key.
  config.replace(config.find("vrr_runloop_enable = \"true\""), 27, "vrr_runloop_enable = \"false\"");
  dir_.write("retroarch.cfg", config);
  // Each key is held a tenth of a second, one xdotool for press and release, so that a loaded
  // machine neither drops a press between two of the menu's frames nor holds it into a repeat.
  const std::string keys =
      "xdotool windowfocus --sync \"$w\";"
      " press() { xdotool keydown $1 sleep 0.1 keyup $1; sleep 0.4; };"
      " press Left; for i in 1 2 3 4 5 6 7 8; do press Down; done;"
      " sleep 1; press Right; sleep 1; press Return;";
  const std::string log = play(1 << 30,
      // The menu takes keys once it has read its playlists; the test waits for that, then for
      // the game's start, each for at most 30 s.
      "for i in $(seq 300); do grep -q 'favorites file' retroarch.log && break; sleep 0.1; done;"
      " sleep 2; " + keys +
      " for i in $(seq 300); do grep -q '\\[quazzles\\] started' retroarch.log && break; sleep 0.1; done;"
      " kill $pid; wait $pid; exit 0",
      // RetroArch keeps what it read of the info files in a cache of its own: read them afresh.
      "core_info_cache_enable = \"false\"\n", false);
  EXPECT_NE(log.find("[quazzles] started"), std::string::npos) << log;
}

// A player's other way to a core that needs no content, in the main menu (RGUI's, as in
// Debian 11's RetroArch): Load Core, the core (the only one in its folder), then Start Core, the
// menu's first entry once a core is loaded. The game's menu is then RetroArch's picture (F8 takes
// it, the game focus being off), as the headless game's.
TEST_F(RetroArch, LoadCoreThenStartCoreStartsTheGame) {
  const std::string cores = dir_.path("cores");
  std::filesystem::create_directory(cores);
  std::filesystem::create_symlink(QZ_CORE, cores + "/quazzles_libretro.so");
  std::filesystem::copy_file(QZ_CORE_INFO, cores + "/quazzles_libretro.info");
  dir_.write("retroarch.cfg", retroarchconfig(dir_.path(""), cores, cores, false));
  const std::string log = play(1 << 30,
      menukeys("Return Return Return") +
      "for i in $(seq 300); do grep -q '\\[quazzles\\] started' retroarch.log && break; sleep 0.1; done\n"
      "sleep 1; for i in $(seq 60); do xdotool keydown F8 sleep 0.2 keyup F8; sleep 0.3;"
      " ls Quazzles*.png >/dev/null 2>&1 && break; done\nkill $pid; wait $pid; exit 0",
      "", false, true);
  EXPECT_NE(log.find("[quazzles] started"), std::string::npos) << log;
  std::string taken;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path("")))
    if (e.path().filename().string().rfind("Quazzles", 0) == 0 && e.path().extension() == ".png")
      taken = e.path().string();
  ASSERT_FALSE(taken.empty()) << "RetroArch took no screenshot";
  const RunResult r = run({"--headless", "--screenshot", dir_.path("menu.png")});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(pngrgb(taken), pngrgb(dir_.path("menu.png")));
}

TEST_F(RetroArch, KeysTypedIntoItsWindowStartAGame) {
  // With the game focus on, the keys go to the core, not to RetroArch's own hotkeys ("p" would
  // pause RetroArch, Escape would quit it).
  play(240, "sleep 1; xdotool windowfocus --sync \"$w\"; xdotool key --window \"$w\" p");
  const auto px = pngrgb(shot());
  ASSERT_EQ(px.size(), 640u * 480 * 3);
  // The game's field: its yellow bubbles and the panel's white "SCORE"; the menu has neither.
  int yellow = 0;
  for (std::size_t i = 0; i < px.size(); i += 3)
    yellow += px[i] == 0xff && px[i + 1] == 0xff && px[i + 2] == 0x55;
  EXPECT_GT(yellow, 200);
}

// Without the game focus RetroArch hands a key to the core and, mapped, to the first port's
// RetroPad: Enter is both the game's Enter (nothing at its menu) and the RetroPad's Start ("p",
// which starts a game). A player at the keyboard sets that port's device to None (the Quick Menu's
// Controls, Port 1 Controls, Device Type): then each key acts once, Enter leaves the game's menu
// as it is, and "p" still starts a game.
TEST_F(RetroArch, KeysOnTheKeyboardAloneWhereTheFirstPortHasNone) {
  const RunResult r = run({"--headless", "--screenshot", dir_.path("menu.png")});
  ASSERT_EQ(r.status, 0);
  const std::string core = QZ_CORE, info = QZ_CORE_INFO;
  dir_.write("retroarch.cfg", retroarchconfig(dir_.path(""), core.substr(0, core.rfind('/')),
                                              info.substr(0, info.rfind('/')), false, false));
  // F8 until RetroArch's screenshot comes, kept as $1.
  const std::string shoot =
      "shoot() { for i in $(seq 60); do xdotool keydown F8 sleep 0.2 keyup F8; sleep 0.3;"
      " ls Quazzles*.png >/dev/null 2>&1 && break; done; mv Quazzles*.png $1; }\n";
  struct Case {
    const char* device;
    const char* menu;  // the keys that set it, from the game
    bool enterstarts;
  } cases[] = {{"RetroPad", "", true},
               {"None", "F1 Down Down Down Down Down Down Down Down Down Return Down Down Return Right F1",
                false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    for (const char* f : {"enter.png", "p.png"}) std::filesystem::remove(dir_.path(f));
    play(1 << 30,
         shoot + (*c.menu ? menukeys(c.menu) : "xdotool windowfocus --sync \"$w\"\n") +
             "sleep 1; xdotool keydown Return sleep 0.1 keyup Return; sleep 1; shoot enter.png\n"
             "xdotool keydown p sleep 0.1 keyup p; sleep 1; shoot p.png\nkill $pid; wait $pid; exit 0",
         "", true, true);
    EXPECT_EQ(pngrgb(dir_.path("enter.png")) != pngrgb(dir_.path("menu.png")), c.enterstarts);
    EXPECT_NE(pngrgb(dir_.path("p.png")), pngrgb(dir_.path("menu.png")));
  }
}

TEST_F(RetroArch, RewindsTheCoreFrameByFrame) {
  // Without the game focus RetroArch's keys are its own: Enter is the RetroPad's Start, "r" held
  // rewinds, and each frame back loads the state of the frame before.
  const std::string log = play(900, "sleep 1; xdotool windowfocus --sync \"$w\"; "
                                    "xdotool keydown Return; sleep 0.1; xdotool keyup Return; sleep 3; "
                                    "xdotool keydown r; sleep 1.5; xdotool keyup r");
  EXPECT_NE(log.find("Initializing rewind buffer"), std::string::npos) << log;
  EXPECT_EQ(log.find("state refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("cannot save a state"), std::string::npos) << log;
  std::vector<long long> loaded;
  const std::string mark = "state loaded: run ";
  for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    loaded.push_back(std::stoll(log.substr(at + mark.size())));
  ASSERT_GT(loaded.size(), 20u) << log;
  for (std::size_t i = 1; i < loaded.size(); ++i) EXPECT_EQ(loaded[i], loaded[i - 1] - 1) << i;
}

}  // namespace
}  // namespace qz::test
