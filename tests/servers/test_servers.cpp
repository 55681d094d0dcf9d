// The window on the sound and display servers that players have, each run as a private user
// daemon: PipeWire that has no sink (as at login), loses it, or plays a busy game, PulseAudio
// with its default settings, PulseAudio started again under a game, and a Wayland compositor that dies. No sound
// server may hold the game, its quit or its signals; a lost compositor is a lost display.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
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

// Whatever the run's end, no hidden temporary file of an output is left beside it.
void expectnotemporaries(const Scratch& s) {
  for (const auto& name : s.names()) EXPECT_NE(name[0], '.') << name;
}

// A game with a sound in nearly every frame: shots, turns, the heartbeat.
std::string busygame(int frames) {
  std::string keys = "1 p\n";
  for (int f = 10; f < frames; ++f) {
    if (f % 3 == 1) keys += std::to_string(f) + " space\n";
    if (f % 20 == 12) keys += std::to_string(f) + " ,\n";
  }
  return keys;
}

// The underruns PulseAudio logged for its streams while they played. The one it logs as a
// stream is flushed and freed (the game has ended and its last sound is over) is no hole.
int underruns(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; at < log.size(); at = next + 1) {
    next = log.find('\n', at);
    if (next == std::string::npos) next = log.size();
    lines.push_back(log.substr(at, next - at));
  }
  int n = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Implicit underrun") == std::string::npos) continue;
    bool atend = false;
    for (std::size_t j = i + 1; j < lines.size() && j < i + 40 && !atend; ++j)
      atend = lines[j].find("Freeing input") != std::string::npos;
    n += !atend;
  }
  return n;
}

// Where the speaker's cone jumps in a recording (mono, 16 bits, 44100 Hz): the edges of its
// square wave, in milliseconds.
std::vector<double> edges(const std::string& raw) {
  std::vector<double> at;
  int last = 0, lastedge = -10;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    const int v = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[i]) |
                                            static_cast<std::uint8_t>(raw[i + 1]) << 8);
    const int n = static_cast<int>(i / 2);
    if (std::abs(v - last) > 2500 && n - lastedge > 2) at.push_back(n / 44.1);
    if (std::abs(v - last) > 2500) lastedge = n;
    last = v;
  }
  return at;
}

// The stretches of the trace in which the speaker sounds: from, to (ms), the lowest pitch.
struct Stretch {
  double from, to;
  int hz;
};
std::vector<Stretch> stretches(const std::string& trace) {
  std::vector<std::pair<double, int>> line;
  for (const auto& f : qz::test::readtrace(trace))
    for (const auto& tone : f.at("tones").list())
      line.push_back({tone.nums()[0], static_cast<int>(tone.nums()[1])});
  std::vector<Stretch> out;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const auto [t, hz] = line[i];
    const double until = line[i + 1].first;
    if (hz <= 0 || until <= t) continue;
    if (!out.empty() && out.back().to == t) {
      out.back().to = until;
      out.back().hz = std::min(out.back().hz, hz);
    } else {
      out.push_back({t, until, hz});
    }
  }
  return out;
}

// The stretches that are not in the recording whole. The card's samples wait in the server's
// buffer for as long as it was short of them when it asked (up to one request, 23 ms), and on a
// busy machine the card's thread wakes late too, so each sound (stretches less than 15 ms apart)
// is looked for on its own, at the start of a sound in the recording nearest to where the one
// before it put the trace (within 40 ms): each of its stretches must
// have edges from its start to its end, none further apart than half its wave and a little.
// A sound still playing when the run ended may be cut with it.
std::vector<Stretch> missing(const std::vector<Stretch>& line, const std::vector<double>& heard,
                             double ended) {
  std::vector<std::size_t> starts;  // of the trace's sounds
  for (std::size_t i = 0; i < line.size(); ++i)
    if (i == 0 || line[i].from - line[i - 1].to >= 15) starts.push_back(i);
  std::vector<double> begins;  // of the recording's
  for (std::size_t e = 0; e < heard.size(); ++e)
    if (e == 0 || heard[e] - heard[e - 1] >= 15) begins.push_back(heard[e]);
  // Where the recording is on the trace's clock, roughly: where the most sounds begin.
  std::map<long, int> votes;
  for (const std::size_t i : starts)
    for (const double b : begins)
      for (long d = -1; d <= 1; ++d) ++votes[std::lround((b - line[i].from) / 10) + d];
  long best = 0;
  int most = 0;
  for (const auto& [d, n] : votes)
    if (n > most) std::tie(best, most) = std::tie(d, n);
  double offset = best * 10.0;
  std::vector<Stretch> out;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : line.size();
    if (line[end - 1].to > ended - 300) break;
    const double expected = line[starts[k]].from + offset;
    auto near = std::lower_bound(begins.begin(), begins.end(), expected - 40);
    if (near + 1 != begins.end() && near != begins.end() &&
        std::abs(*(near + 1) - expected) < std::abs(*near - expected))
      ++near;
    if (near == begins.end() || std::abs(*near - expected) > 40) {
      out.insert(out.end(), line.begin() + static_cast<long>(starts[k]),
                 line.begin() + static_cast<long>(end));
      continue;
    }
    offset = *near - line[starts[k]].from;
    for (std::size_t i = starts[k]; i < end; ++i) {
      const Stretch& s = line[i];
      if (s.to - s.from < 2) continue;
      const double half = 500.0 / s.hz;
      const auto lo = std::lower_bound(heard.begin(), heard.end(), s.from + offset - 2);
      const auto hi = std::upper_bound(heard.begin(), heard.end(), s.to + offset + 1);
      bool whole = lo != hi && *lo - (s.from + offset) < 2 && s.to + offset - *(hi - 1) < half + 2;
      for (auto e = lo; whole && e + 1 < hi; ++e) whole = *(e + 1) - *e < half + 2;
      if (!whole) out.push_back(s);
    }
  }
  return out;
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
    ASSERT_FALSE(qz::test::findwindow(x.display()).empty()) << qz::test::readfile(s.path("err.txt"));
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
  ASSERT_FALSE(qz::test::findwindow(x.display()).empty()) << qz::test::readfile(s.path("err.txt"));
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

// Whether the recorder has begun: it writes once a tenth of a second is in.
bool recording(const std::string& rec) {
  auto recorded = [&] {
    std::error_code e;
    const auto n = std::filesystem::file_size(rec, e);
    return e ? 0 : n;
  };
  for (int i = 0; i < 200 && recorded() < 8820; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return recorded() >= 8820;
}

// The busy game played through `driver` into t.jsonl while `recorder` writes the sink's monitor
// to monitor.raw (telling of itself in `recorderlog`), then the recorder stopped by `stop`: what
// kept it from being done, if anything.
std::optional<std::string> playrecorded(Servers& servers, const qz::test::XServer& x,
                                        const char* driver, const Scratch& s,
                                        qz::test::Child& recorder, int stop,
                                        const std::string& recorderlog) {
  if (!recording(s.path("monitor.raw")))
    return "nothing recorded: " + qz::test::readfile(s.path(recorderlog));
  qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", busygame(90)), "--frames", "90",
                        "--trace", s.path("t.jsonl")},
                       gameenv(servers, x.display(), driver), s.path("err.txt"));
  if (game.wait(60) != 0) return "the game failed: " + qz::test::readfile(s.path("err.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  recorder.signal(stop);
  recorder.wait(5);
  return std::nullopt;
}

// The sounds of the trace that the recording does not hold whole, each a line.
std::vector<std::string> heard(const std::string& rec, const std::string& tracepath) {
  std::vector<std::string> faults;
  const auto line = stretches(tracepath);
  if (line.size() <= 20) return {"only " + std::to_string(line.size()) + " sounding stretches"};
  const double ended = qz::test::readtrace(tracepath).back()["t"];
  for (const Stretch& m : missing(line, edges(qz::test::readfile(rec)), ended))
    faults.push_back(std::to_string(m.hz) + " Hz from " + std::to_string(m.from) + " to " +
                     std::to_string(m.to) + " ms");
  std::printf("%zu of %zu sounding stretches whole in the monitor\n", line.size() - faults.size(),
              line.size());
  return faults;
}

// A game played through a sound server while the sink's monitor is recorded: what went wrong,
// each fault a line; a first line starting with '!' says the server could not be had. A machine
// busy with other work can take the server's thread away for long enough to cut a sound, so a
// play with faults is played again, up to three times in all: the fault the test is for (a
// buffer that runs dry at every stall) shows in every play.
void playsuptothreetimes(const std::function<std::vector<std::string>()>& play) {
  std::vector<std::string> faults;
  for (int tries = 1; tries <= 3; ++tries) {
    faults = play();
    if (!faults.empty() && faults[0][0] == '!') GTEST_SKIP() << faults[0].substr(1);
    if (faults.empty()) return;
    std::printf("play %d of 3:\n", tries);
    for (const auto& f : faults) std::printf("  %s\n", f.c_str());
  }
  for (const auto& f : faults) ADD_FAILURE() << f;
}

// PulseAudio as it comes: the game's stream never runs dry, however busy the machine, and every
// sound of the trace is in the sink's monitor, whole, at its length.
TEST(Servers, PulseAudioPlaysEveryToneWithNoUnderrun) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  playsuptothreetimes([&]() -> std::vector<std::string> {
    Servers servers;
    if (!servers.pulseaudio()) return {"!" + servers.why()};
    Scratch s;
    const std::string rec = s.path("monitor.raw");
    qz::test::Child parec({"sh", "-c", "exec parec --device=null.monitor --rate=44100 --channels=1 "
                                       "--format=s16le --latency-msec=5 --raw > " + rec},
                          servers.env(), s.path("parec.txt"));
    if (auto fault = playrecorded(servers, x, "pulseaudio", s, parec, SIGTERM, "parec.txt"))
      return {*fault};

    const std::string log = servers.pulselog();
    if (log.find("Quazzles") == std::string::npos) return {"the game never played on the server"};
    auto faults = heard(rec, s.path("t.jsonl"));
    if (const int n = underruns(log)) faults.push_back(std::to_string(n) + " underruns");
    return faults;
  });
}

// The lines in which PipeWire tells of a stream that ran dry while the game played: a client
// too slow for the graph, or an underrun of a stream of its Pulse server. The recorder's own
// node does not count, nor the underruns of the game's stream once it has played all it had
// (after the game's end: they all stand at its last read position).
std::vector<std::string> xruns(const std::string& log) {
  std::vector<std::string> lines, out;
  for (std::size_t at = 0, next; at < log.size(); at = next + 1) {
    next = log.find('\n', at);
    if (next == std::string::npos) next = log.size();
    lines.push_back(log.substr(at, next - at));
  }
  auto readat = [](const std::string& l) {
    const std::size_t r = l.find("read:");
    return r == std::string::npos ? -1LL : std::atoll(l.c_str() + r + 5);
  };
  long long last = -1;
  for (const auto& l : lines)
    if (l.find("] underrun read:") != std::string::npos) last = readat(l);
  for (const auto& l : lines) {
    if (l.find("qz-monitor") != std::string::npos) continue;
    const bool slow = l.find("too slow") != std::string::npos || l.find("XRun!") != std::string::npos;
    const bool dry = l.find("] underrun read:") != std::string::npos && readat(l) < last;
    if (slow || dry) out.push_back(l);
  }
  return out;
}

// PipeWire with its session manager and a sink, through SDL's own PipeWire driver and through
// PipeWire's Pulse server: the game's stream never runs dry, and every sound of the trace is in
// the sink's monitor (recorded by PipeWire's own client), whole, at its length.
class PipeWirePlays : public testing::TestWithParam<const char*> {};

TEST_P(PipeWirePlays, EveryToneWithNoXrun) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  playsuptothreetimes([&]() -> std::vector<std::string> {
    Servers servers;
    if (!servers.pipewire(true, true)) return {"!" + servers.why()};
    Scratch s;
    const std::string rec = s.path("monitor.raw");
    qz::test::Child record(
        {"sh", "-c", "exec pw-record -P '{ stream.capture.sink=true node.name=qz-monitor }' "
                     "--target qz-null --rate 44100 --channels 1 --format s16 --latency 100ms - > " +
                         rec},
        servers.env(), s.path("record.txt"));
    if (auto fault = playrecorded(servers, x, GetParam(), s, record, SIGINT, "record.txt"))
      return {*fault};

    const std::string log = servers.pipewirelog();
    if (log.find("latency:0/0 ->") == std::string::npos) return {"the game never played on the server"};
    auto faults = heard(rec, s.path("t.jsonl"));
    // A sanitized game runs some times slower, which PipeWire tells as a client too slow for
    // its graph even where every sound reached the sink whole: there the sounds are what count.
    if (!QZ_SANITIZED)
      for (const auto& l : xruns(log)) faults.push_back(l);
    return faults;
  });
}

INSTANTIATE_TEST_SUITE_P(Drivers, PipeWirePlays, testing::Values("pipewire", "pulseaudio"),
                         [](const auto& info) { return std::string(info.param); });

// A player's PulseAudio set for a very long latency (100 s: PULSE_LATENCY_MSEC, as Bluetooth and
// power-saving set-ups have it) makes the server take tens of seconds of sound at its first
// fill. Neither the game's own end nor a signal waits for it: each ends within 1.5 s, and a
// second signal in the closing wait ends the program at once, with nothing written.
TEST(Servers, ALongPulseLatencyHoldsNotTheEndNorASignal) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Servers servers;
  if (!servers.pulseaudio()) GTEST_SKIP() << servers.why();
  struct Case {
    const char* what;
    int first, second;  // signals sent a second into play, the second 0.15 s after; 0: none
    int status;
    bool written;
  };
  const Case cases[] = {
      {"the game's own end", 0, 0, 0, true},
      {"SIGUSR1", SIGUSR1, 0, 128 + SIGUSR1, false},
      {"SIGTERM", SIGTERM, 0, 0, true},
      {"SIGTERM twice", SIGTERM, SIGTERM, 128 + SIGTERM, false},
      {"SIGINT twice", SIGINT, SIGINT, 128 + SIGINT, false},
  };
  auto env = gameenv(servers, x.display(), "pulseaudio");
  // The same 20 frames with PulseAudio as it comes, to measure the long latency's end against.
  auto play20 = [&](const std::map<std::string, std::string>& e) {
    Scratch s;
    const auto began = Clock::now();
    qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", busygame(20)), "--frames", "20"},
                         e, s.path("err.txt"));
    EXPECT_EQ(game.wait(60), 0) << qz::test::readfile(s.path("err.txt"));
    return since(began);
  };
  const double plain = play20(env);
  env["PULSE_LATENCY_MSEC"] = "100000";
  for (const Case& c : cases) {
    Scratch s;
    double took = 0;
    std::optional<int> status;
    if (c.first == 0) {
      took = play20(env) - plain;
      status = 0;
    } else {
      qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", busygame(400)), "--frames",
                            "400", "--trace", s.write("t.jsonl", "old"), "--console",
                            s.write("c.txt", "old")},
                           env, s.path("err.txt"));
      ASSERT_FALSE(qz::test::findwindow(x.display()).empty()) << qz::test::readfile(s.path("err.txt"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      const auto sent = Clock::now();
      game.signal(c.first);
      if (c.second) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        game.signal(c.second);
      }
      status = game.wait(60);
      took = since(sent);
      EXPECT_EQ(qz::test::readfile(s.path("t.jsonl")) != "old", c.written) << c.what;
      EXPECT_EQ(qz::test::readfile(s.path("c.txt")) != "old", c.written) << c.what;
      expectnotemporaries(s);
    }
    std::printf("%s with a 100 s latency: ended %.2f s later, status %s\n", c.what, took,
                status ? std::to_string(*status).c_str() : "none");
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_LT(took, 1.5) << c.what;
  }
}

// A PulseAudio that cannot be reached for want of descriptors (a low `ulimit -n`): libpulse has
// a line or several of its own for each try (a socket, a pipe, a cookie file that cannot be
// opened), which the player never sees; the game's one line is all there is, and it plays.
TEST(Servers, TooFewDescriptorsForPulseAudioGiveTheGamesOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own reports need descriptors of their own";
#endif
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Servers servers;
  if (!servers.pulseaudio()) GTEST_SKIP() << servers.why();
  int silent = 0;
  // (With too few for the session bus, libdbus, which SDL loads, would end the program outright
  // for want of the machine's id: the window is not tried then.)
  for (int n = 4; n <= 22; ++n) {
    Scratch s;
    qz::test::Child game({"prlimit", "--nofile=" + std::to_string(n), QZ_BINARY, "--keys",
                          s.write("k.keys", "1 p\n"), "--frames", "3"},
                         gameenv(servers, x.display(), "pulseaudio"), s.path("err.txt"));
    const auto status = game.wait(30);
    const std::string err = qz::test::readfile(s.path("err.txt"));
    // Too few for the window, or for the program's own libraries to load at all.
    if (err.find("cannot open a window") != std::string::npos ||
        err.find("error while loading shared libraries") != std::string::npos)
      continue;
    EXPECT_EQ(status, 0) << n << ": " << err;
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << n << ": " << err;
    if (!err.empty()) {
      EXPECT_EQ(err.rfind("quazzles: no sound (", 0), 0u) << n << ": " << err;
    }
    silent += !err.empty();
  }
  EXPECT_GT(silent, 0);
}

// PulseAudio killed and started again while the game plays: its stream is back within two
// seconds, with no pause or menu to wait for.
TEST(Servers, PulseAudioStartedAgainIsTakenBackWhileTheGamePlays) {
  qz::test::XServer x(800, 600);
  if (x.display().empty()) GTEST_SKIP() << x.why();
  Servers servers;
  if (!servers.pulseaudio()) GTEST_SKIP() << servers.why();
  Scratch s;
  qz::test::Child game({QZ_BINARY, "--keys", s.write("k.keys", busygame(150)), "--frames", "150",
                        "--trace", s.path("t.jsonl")},
                       gameenv(servers, x.display(), "pulseaudio"), s.path("err.txt"));
  auto streams = [&] {
    const std::string out = servers.client("pactl list sink-inputs short");
    return out.find("protocol-native") != std::string::npos;
  };
  bool playing = false;
  for (int i = 0; i < 100 && !(playing = streams()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(playing) << qz::test::readfile(s.path("err.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  servers.killpulseaudio();
  ASSERT_TRUE(servers.pulseaudio()) << servers.why();
  const auto restarted = Clock::now();
  bool back = false;
  while (!(back = streams()) && since(restarted) < 2 && game.running())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::printf("the stream was %s after %.2f s\n", back ? "back" : "not back", since(restarted));
  EXPECT_TRUE(back);
  EXPECT_TRUE(game.running()) << "the game must still be playing";
  EXPECT_EQ(game.wait(60), 0) << qz::test::readfile(s.path("err.txt"));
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
