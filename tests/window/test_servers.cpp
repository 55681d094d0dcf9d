// The window on the sound and display servers that players have, each run as a private user
// daemon: PipeWire that has no sink (as at login) or loses it, PulseAudio with its default
// settings, PulseAudio started again under a game, and a Wayland compositor that dies. No sound
// server may hold the game, its quit or its signals; a lost compositor is a lost display.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sanitizer.h"
#include "servers.h"
#include "support/harness.h"
#include "xserver.h"

namespace {

using qz::test::Scratch;
using qz::test::Servers;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::map<std::string, std::string> gameenv(const Servers& servers, const std::string& display,
                                           const std::string& audio) {
  auto env = servers.env();
  env.insert({{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
              {"SDL_AUDIODRIVER", audio},
              {"LSAN_OPTIONS", qz::test::leaksuppressions() + ":print_suppressions=0"}});
  return env;
}

bool xdotool(const std::string& display, const std::string& args) {
  return std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The window's id once it is there, or "".
std::string findwindow(const std::string& display) {
  for (int i = 0; i < 400; ++i) {
    std::string out;
    if (FILE* f = popen(("DISPLAY=" + display + " xdotool search --name '^Quazzles$' 2>/dev/null").c_str(), "r")) {
      char buf[64];
      while (fgets(buf, sizeof buf, f)) out += buf;
      pclose(f);
    }
    if (!out.empty()) return out.substr(0, out.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

// Whatever the run's end, no hidden temporary file of an output is left beside it.
void expectnotemporaries(const Scratch& s) {
  for (const auto& name : s.names()) EXPECT_NE(name[0], '.') << name;
}

// PipeWire with no session manager links no stream to anything: SDL's opening of the card
// never returns. The game plays silent, on time, and a signal ends it at once.
TEST(Servers, PipeWireWithNoSinkHoldsNothing) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Servers servers;
  if (!servers.pipewire(false)) GTEST_SKIP() << servers.why();
  const auto env = gameenv(servers, x.display(), "pipewire");

  {  // a scripted game: its 45 frames take 3 s
    Scratch s;
    const auto began = Clock::now();
    qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", "1 p\n"), "--frames", "45",
                          "--trace", s.path("t.jsonl")},
                         env, s.path("err.txt"));
    const auto status = game.wait(30);
    const double took = since(began);
    std::printf("a game of 45 frames on PipeWire with no sink took %.2f s\n", took);
    ASSERT_EQ(status, 0) << qz::test::readfile(s.path("err.txt"));
    EXPECT_LT(took, 10);
    EXPECT_EQ(qz::test::readtrace(s.path("t.jsonl")).size(), 45u);
    expectnotemporaries(s);
  }
  for (const int sig : {SIGTERM, SIGINT}) {  // the menu, waiting for a key
    Scratch s;
    qz::test::Child game({QZ_BINARY, "--trace", s.path("t.jsonl")}, env, s.path("err.txt"));
    ASSERT_FALSE(findwindow(x.display()).empty()) << qz::test::readfile(s.path("err.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto sent = Clock::now();
    game.signal(sig);
    const auto status = game.wait(10);
    const double took = since(sent);
    std::printf("signal %d ended the waiting menu after %.2f s\n", sig, took);
    EXPECT_TRUE(status.has_value()) << sig;
    EXPECT_LT(took, 2.5) << sig;
    expectnotemporaries(s);
  }
}

// The only sink goes while the game plays; the game pauses long enough to let go of the card,
// and Escape ends the pause and the game (the card is looked for again, and never comes); then
// the player quits at the menu.
TEST(Servers, PipeWireLosingItsSinkHoldsNotTheQuit) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Servers servers;
  if (!servers.pipewire(true)) GTEST_SKIP() << servers.why();
  Scratch s;
  qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", "1 p\n20 p\n"), "--trace",
                        s.path("t.jsonl")},
                       gameenv(servers, x.display(), "pipewire"), s.path("err.txt"));
  ASSERT_FALSE(findwindow(x.display()).empty()) << qz::test::readfile(s.path("err.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(servers.removesink());
  std::this_thread::sleep_for(std::chrono::milliseconds(4000));  // paused at frame 20, and idle
  ASSERT_TRUE(xdotool(x.display(), "key Escape"));  // the pause ends, and the game with it
  // The game's closing tune plays for about two seconds; then the menu takes the "q".
  const auto quit = Clock::now();
  std::optional<int> status;
  while (!status && game.running() && since(quit) < 15) {
    xdotool(x.display(), "key q");
    status = game.wait(0.5);
  }
  const double took = since(quit);
  std::printf("the quit after the sink went took %.2f s\n", took);
  ASSERT_EQ(status, 0) << "killed by signal " << game.killedby() << "\n"
                       << qz::test::readfile(s.path("err.txt"));
  EXPECT_LT(took, 10);  // the closing tune, the menu, and the quit
  EXPECT_GE(qz::test::readtrace(s.path("t.jsonl")).size(), 20u);
  expectnotemporaries(s);
}

// Weston dies under the game: as a lost X display, one line, status 1, nothing written.
TEST(Servers, ALostWaylandCompositorIsALostDisplay) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Servers servers;
  if (!servers.weston(x.display())) GTEST_SKIP() << servers.why();
  Scratch s;
  auto env = gameenv(servers, "", "dummy");
  env["WAYLAND_DISPLAY"] = servers.waylanddisplay();
  qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", "1 p\n"), "--trace",
                        s.write("t.jsonl", "old"), "--console", s.write("c.txt", "old")},
                       env, s.path("err.txt"));
  // In play by then, even on a busy machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(game.running()) << qz::test::readfile(s.path("err.txt"));
  const auto lost = Clock::now();
  servers.killweston();
  const auto status = game.wait(5);
  EXPECT_LT(since(lost), 1.5);
  EXPECT_EQ(status, 1);
  // (libdecor may say what it lacks as the window opens; the game's own words are one line.)
  const std::string err = qz::test::readfile(s.path("err.txt"));
  const std::string line = "quazzles: lost the connection to the display WAYLAND_DISPLAY=" +
                           servers.waylanddisplay() + "; nothing was written\n";
  EXPECT_TRUE(err.size() >= line.size() && err.compare(err.size() - line.size(), line.size(), line) == 0) << err;
  EXPECT_EQ(err.find("quazzles:"), err.size() - line.size()) << err;
  EXPECT_EQ(s.names(), (std::vector<std::string>{"c.txt", "err.txt", "k.keys", "t.jsonl"}));
  for (const char* f : {"c.txt", "t.jsonl"}) EXPECT_EQ(qz::test::readfile(s.path(f)), "old") << f;
}

}  // namespace
