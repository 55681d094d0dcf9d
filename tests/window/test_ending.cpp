// How a window's run ends when it is not the player who ends it: the display goes away (the
// server kills our client, the server itself is gone, or another client destroys the window), or
// the terminal hangs up. It ends at once, says so on one line, writes nothing, and leaves every
// old file and no temporary one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sanitizer.h"
#include "support/harness.h"
#include "xserver.h"

namespace {

using qz::test::Scratch;
using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> windowenv(const std::string& display) {
  return {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
          {"SDL_AUDIODRIVER", "dummy"},
          {"LSAN_OPTIONS", qz::test::leaksuppressions() + ":print_suppressions=0"}};
}

// A game in play, its outputs over old files.
struct Game {
  Scratch s;
  qz::test::Child child;
  explicit Game(const std::string& display)
      : child({QZ_BINARY, "--keys", s.write("k.keys", "1 p\n"), "--trace",
               s.write("t.jsonl", "old"), "--record", s.write("r.keys", "old"), "--console",
               s.write("c.txt", "old")},
              windowenv(display), s.path("err.txt")) {}
  void expectuntouched() {
    EXPECT_EQ(s.names(), (std::vector<std::string>{"c.txt", "err.txt", "k.keys", "r.keys",
                                                  "t.jsonl"}));
    for (const char* f : {"c.txt", "r.keys", "t.jsonl"})
      EXPECT_EQ(qz::test::readfile(s.path(f)), "old") << f;
  }
};

// The server kills our client, the server itself is gone, or another client destroys the
// window (the server then refuses our requests on it).
enum class Loss { client, server, window };

// Several times in a row each way: the end used to depend on where the program was when the
// connection went.
TEST(Ending, ALostDisplayEndsTheProgramAtOnce) {
  for (const Loss loss : {Loss::client, Loss::server, Loss::window}) {
    for (int attempt = 1; attempt <= 4; ++attempt) {
      qz::test::XServer x(800, 600);
      if (x.display().empty()) GTEST_SKIP() << x.why();
      Game game(x.display());
      const std::string window = qz::test::findwindow(x.display());
      ASSERT_FALSE(window.empty()) << qz::test::readfile(game.s.path("err.txt"));
      std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));  // in play
      const auto lost = Clock::now();
      if (loss == Loss::server)
        x.stop();
      else
        ASSERT_EQ(std::system(("DISPLAY=" + x.display() + " xdotool " +
                               (loss == Loss::client ? "windowkill " : "windowclose ") + window)
                                  .c_str()),
                  0);
      const auto status = game.child.wait(5);
      const double took = std::chrono::duration<double>(Clock::now() - lost).count();
      const char* way = loss == Loss::client   ? "client killed"
                        : loss == Loss::server ? "server gone"
                                               : "window destroyed";
      std::printf("%s, try %d: ended after %.3f s, status %s\n", way, attempt, took,
                  status ? std::to_string(*status).c_str() : "none");
      EXPECT_EQ(status, 1) << way << " " << attempt;
      EXPECT_LT(took, 1.0) << way << " " << attempt;
      const std::string err = qz::test::readfile(game.s.path("err.txt"));
      if (loss == Loss::window)
        EXPECT_EQ(err, "quazzles: the display " + x.display() +
                           " refused the window's request (BadWindow (invalid Window "
                           "parameter)); nothing was written\n")
            << attempt;
      else
        EXPECT_EQ(err, "quazzles: lost the connection to the display " + x.display() +
                           "; nothing was written\n")
            << way << " " << attempt;
      game.expectuntouched();
    }
  }
}

// SIGHUP: the terminal that started the game has gone, and the game with it, as a headless run.
TEST(Ending, AHangUpEndsTheWindowWithNothingWritten) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Game game(x.display());
  ASSERT_FALSE(qz::test::findwindow(x.display()).empty()) << qz::test::readfile(game.s.path("err.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto sent = Clock::now();
  game.child.signal(SIGHUP);
  EXPECT_EQ(game.child.wait(5), 128 + SIGHUP);
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(1));
  EXPECT_EQ(qz::test::readfile(game.s.path("err.txt")), "");
  game.expectuntouched();
}

// A trace to a pipe reaches its reader as the game goes: no line waits a second to be written
// out, as they did in lumps of a megabyte or until the run ended.
TEST(Ending, ATraceToAPipeReachesItsReaderAsTheGameGoes) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Scratch s;
  const std::string fifo = s.path("trace");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // 60 frames of play: some seconds.
  qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", "1 p\n"), "--frames", "60",
                        "--trace", fifo},
                       windowenv(x.display()), s.path("err.txt"));
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);  // meets the game's end
  ASSERT_GE(fd, 0);
  // For each line, when it came less when the game's clock says it was written: the same for
  // every line that comes at once, more for one that waited.
  std::vector<double> late;
  std::string got;
  const auto start = Clock::now();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10'000) != 1) break;
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    got.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = got.find('\n')) != std::string::npos; got.erase(0, end + 1))
      late.push_back(now - qz::test::parseframe(got.substr(0, end))["t"] / 1000);
  }
  ::close(fd);
  EXPECT_EQ(game.wait(5), 0) << qz::test::readfile(s.path("err.txt"));
  ASSERT_EQ(late.size(), 60u);
  const double least = *std::min_element(late.begin(), late.end());
  const double most = *std::max_element(late.begin(), late.end());
  std::printf("the latest line came %.3f s after the soonest\n", most - least);
  EXPECT_LT(most - least, 1.0);
}

// A video driver named in SDL_VIDEODRIVER that cannot start is named, not the display.
TEST(Ending, AVideoDriverThatCannotStartIsNamed) {
  Scratch s;
  qz::test::Child game({QZ_BINARY, "--frames", "1"},
                       {{"DISPLAY", ":12345"}, {"WAYLAND_DISPLAY", ""},
                        {"SDL_VIDEODRIVER", "nonexistent"},
                        {"LSAN_OPTIONS", qz::test::leaksuppressions() + ":print_suppressions=0"}},
                       s.path("err.txt"));
  EXPECT_EQ(game.wait(10), 1);
  const std::string err = qz::test::readfile(s.path("err.txt"));
  EXPECT_EQ(err.rfind("quazzles: cannot start the video driver SDL_VIDEODRIVER=nonexistent", 0),
            0u)
      << err;
  EXPECT_EQ(err.find("DISPLAY="), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace

namespace {

// Too few descriptors to reach the display (a low `ulimit -n`) is said as that, on one line,
// not as a display that cannot be reached; a limit that leaves enough plays.
TEST(Ending, TooFewDescriptorsForTheWindowAreSaidSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own reports need descriptors of their own";
#endif
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  // Where the window runs short depends on how many descriptors the program was handed open
  // (a test runner may hand it some of its own): the limit rises until the game plays.
  int saidso = 0;
  for (int n = 4; n <= 64; ++n) {
    Scratch s;
    qz::test::Child game({"prlimit", "--nofile=" + std::to_string(n), QZ_BINARY, "--keys",
                          s.write("k.keys", "1 p\n"), "--frames", "3", "--trace",
                          s.path("t.jsonl"), "--console", s.path("c.txt")},
                         windowenv(x.display()), s.path("err.txt"));
    const auto status = game.wait(20);
    const std::string err = qz::test::readfile(s.path("err.txt"));
    EXPECT_EQ(err.find("cannot reach the display"), std::string::npos) << n << ": " << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << n << ": " << err;
    if (err.find("cannot open a window on DISPLAY=") != std::string::npos) {
      ++saidso;
      EXPECT_NE(err.find("Too many open files"), std::string::npos) << err;
      EXPECT_EQ(status, 1) << err;
    }
    if (status == 0) break;
  }
  EXPECT_GT(saidso, 0);
}

}  // namespace
