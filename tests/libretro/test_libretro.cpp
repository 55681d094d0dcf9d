// The libretro core, driven by the tests' own frontend (retro_drive) as a frontend drives it:
// its pictures and samples against the headless program's for the same keys, saved states
// that go on exactly in a fresh process, reset, the menu's quit, and states that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "package/shell.h"
#include "platform/core/state.h"
#include "support/harness.h"

namespace qz::test {
namespace {

constexpr int fps = 60;
constexpr int rate = 44100;

std::string drive(const Scratch& dir, const std::string& name, const std::string& script,
                  long long runs, const std::string& options = "--var quazzles_seed=7") {
  const std::string keys = dir.write(name + ".keys", script);
  const Shell r = sh(std::string(QZ_RETRO_DRIVE) + " " + options + " " + QZ_CORE + " " +
                     quoted(keys) + " " + std::to_string(runs) + " " + quoted(dir.path(name)));
  EXPECT_EQ(r.status, 0) << r.out;
  return dir.path(name);
}

std::vector<std::int16_t> samples(const std::string& path, std::size_t skip = 0) {
  const std::string raw = readfile(path);
  std::vector<std::int16_t> out(raw.size() / 2 > skip ? raw.size() / 2 - skip : 0);
  if (!out.empty()) std::memcpy(out.data(), raw.data() + 2 * skip, out.size() * 2);
  return out;
}

// The runs' lines without their numbers, from run `from` on. The first after a load is always
// a whole picture: with `firstwhole` whether the first was a dupe is left out.
std::vector<std::string> runs(const std::string& path, bool firstwhole = false,
                              std::size_t from = 0) {
  std::vector<std::string> out;
  std::istringstream in(readfile(path));
  for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(from, out.size())));
  if (firstwhole && !out.empty()) out[0] = out[0].substr(0, out[0].rfind(' '));
  return out;
}

// The retro_run that begins on the game's clock at or after t ms.
long long runat(double ms) {
  long long k = static_cast<long long>(std::floor(ms * fps / 1000.0));
  while (k * 1'000'000 / fps < static_cast<long long>(std::llround(ms * 1000))) ++k;
  return k;
}

// A headless key script as the frontend types it: a key meant for frame N's read is typed at
// the first run that begins after frame N - 1 has ended (its time is in the headless trace),
// and a key for the menu's wait at the start at run 0.
struct Headless {
  std::string screenshot, wav, trace;
  double endms = 0;
  std::string drivescript;
};

Headless headless(const Scratch& dir, const std::string& name, const std::string& script) {
  Headless h{dir.path(name + ".png"), dir.path(name + ".wav"), dir.path(name + ".jsonl"), 0, ""};
  const std::string keys = dir.write(name + ".hkeys", script);
  const RunResult r = run({"--headless", "--seed", "7", "--keys", keys, "--trace", h.trace,
                           "--screenshot", h.screenshot, "--wav", h.wav});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto frames = readtrace(h.trace);
  h.endms = frames.empty() ? 0 : frames.back()["t"];
  std::istringstream in(script);
  long long lastrun = -2;
  for (std::string frame, key; in >> frame >> key;) {
    const long long n = std::stoll(frame);
    long long k = 0;
    if (frame.back() != '+' && n > 1) k = runat(frames.at(static_cast<std::size_t>(n - 2))["t"]);
    // Each key is let go of before the next goes down, but for the menu's at the start: those
    // all come at run 0, as the headless run gives them all at time 0.
    if (frame != "0+") k = std::max(k, lastrun + 2);
    h.drivescript += std::to_string(k) + " key " + (key == "esc" ? "esc" : key) + "\n";
    lastrun = k;
  }
  return h;
}

// The core's sound is its samples handed over a fixed few samples behind the game's clock.
int lagof(const std::vector<std::int16_t>& core, const std::vector<std::int16_t>& wav) {
  for (int lag = 0; lag < 64; ++lag) {
    const std::size_t n = std::min(core.size() - lag, wav.size());
    if (std::equal(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(n), core.begin() + lag))
      return lag;
  }
  return -1;
}

TEST(Core, MenuPictureIsTheHeadlessOneForEveryFrontend) {
  Scratch dir;
  const RunResult r = run({"--headless", "--screenshot", dir.path("menu.png")});
  ASSERT_EQ(r.status, 0);
  struct Case {
    const char* options;
    bool dupes;
    const char* offered;  // how the options reach the frontend
  } cases[] = {
      {"", true, "option quazzles_seed default clock"},
      {"--options-version 0 --no-dupe", false, "variable quazzles_seed: Random seed (restart); clock|0|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = drive(dir, "m", "", 30, c.options);
    EXPECT_EQ(pngrgb(out + ".png"), pngrgb(dir.path("menu.png")));
    const auto lines = runs(out + ".runs");
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_TRUE(lines[0].ends_with(" new"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].ends_with(c.dupes ? " dupe" : " new")) << i;
      EXPECT_NE(lines[i].find(" 735 "), std::string::npos);  // 44100 / 60 every run
    }
    const std::string log = readfile(out + ".log");
    EXPECT_NE(log.find("av 640x480 aspect 1.3333 fps 60.00 rate 44100"), std::string::npos);
    EXPECT_NE(log.find(c.offered), std::string::npos) << log;
    EXPECT_NE(log.find("input port 1 device 1 index 0 id 0: Fire"), std::string::npos);
  }
}

TEST(Core, ScriptedGamesGiveTheHeadlessPicturesAndSamples) {
  Scratch dir;
  struct Case {
    const char* name;
    const char* script;  // headless keys
  } cases[] = {
      // Played by itself to the game over and back to the menu, with a few moves first.
      {"game", "0+ p\n5 a\n9 space\n14 .\n16 space\n22 z\n30 x\n"},
      {"pause", "0+ p\n6 space\n12 p\n"},
      {"escape", "0+ p\n8 space\n20 esc\n"},
      {"definekeys", "0+ d\n0+ j\n0+ k\n"},
  };
  int lag = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Headless h = headless(dir, c.name, c.script);
    const long long n = runat(h.endms) + 60;
    const std::string out = drive(dir, c.name, h.drivescript, n);
    EXPECT_EQ(pngrgb(out + ".png"), pngrgb(h.screenshot)) << h.drivescript;
    const auto core = samples(out + ".s16");
    const auto wav = samples(h.wav, 40);  // past the header
    ASSERT_EQ(core.size(), static_cast<std::size_t>(n) * rate / fps);
    const int l = lagof(core, wav);
    EXPECT_GE(l, 0) << "the core's samples are not the WAV's";
    if (std::all_of(wav.begin(), wav.end(), [](int v) { return v == 0; })) continue;
    if (lag < 0) lag = l;
    EXPECT_EQ(l, lag) << "the lag is the same in every game";
    if (std::string(c.name) != "game" || l < 0) continue;
    // Every tone of the trace sounds at its time, and the long silences are silent.
    std::vector<std::pair<double, int>> tones;
    for (const Frame& f : readtrace(h.trace))
      for (const Value& t : f.at("tones").list()) tones.emplace_back(t.list()[0].num(), static_cast<int>(t.list()[1].num()));
    ASSERT_GT(tones.size(), 100u);
    auto at = [&](double ms) { return static_cast<std::size_t>(ms * rate / 1000.0) + l; };
    for (std::size_t i = 0; i + 1 < tones.size(); ++i) {
      const auto [t, hz] = tones[i];
      const double end = tones[i + 1].first;
      int peak = 0;
      for (std::size_t s = at(t + (hz ? 0.5 : 25)); s < at(end - 0.5) && s < core.size(); ++s)
        peak = std::max(peak, std::abs(static_cast<int>(core[s])));
      if (hz >= 19 && end - t >= 2) {
        EXPECT_GT(peak, 1000) << "a tone of " << hz << " Hz at " << t;
      }
      if (hz == 0 && end - t >= 40) {
        EXPECT_LT(peak, 100) << "a silence at " << t;
      }
    }
  }
}

TEST(Core, RetroPadAndKeyboardPlayAlike) {
  Scratch dir;
  // Start is p, B fires, A thrusts, L turns, Select is Escape; each game ends at the menu.
  const std::string keys = "0 key p\n30 down space\n90 up space\n100 down a\n110 up a\n"
                           "120 key ,\n200 key esc\n400 key p\n500 key esc\n";
  const std::string pad = "0 pad 0 start down\n1 pad 0 start up\n30 pad 1 b down\n90 pad 1 b up\n"
                          "100 pad 0 a down\n110 pad 0 a up\n120 pad 0 l down\n121 pad 0 l up\n"
                          "200 pad 1 select down\n201 pad 1 select up\n400 pad 0 start down\n"
                          "401 pad 0 start up\n500 pad 0 select down\n501 pad 0 select up\n";
  const auto bykeys = runs(drive(dir, "keys", keys, 800) + ".runs");
  EXPECT_EQ(runs(drive(dir, "split", keys, 800, "--var quazzles_seed=7 --split-characters") + ".runs"),
            bykeys);
  const std::string out = drive(dir, "pad", pad, 800);
  EXPECT_EQ(runs(out + ".runs"), bykeys);
  const RunResult r = run({"--headless", "--screenshot", dir.path("menu.png")});
  EXPECT_EQ(pngrgb(out + ".png"), pngrgb(dir.path("menu.png")));  // the second game over, the menu
  EXPECT_NE(runs(out + ".runs")[300], bykeys[0]) << "a game was played";
  // A port set to no device is not read (RetroArch also maps its keyboard to the first RetroPad:
  // a player at the keyboard sets that port to none, so that each key types once).
  const auto menuonly = runs(drive(dir, "idle", "", 800) + ".runs");
  EXPECT_EQ(runs(drive(dir, "none", "0 device 0 none\n0 device 1 none\n" + pad, 800) + ".runs"),
            menuonly);
}

// A game at speed 20 (at speed 0 the magic bubble goes at once) with the pause's "o" calling
// the magic bubble up every 40 frames, and keys from a small generator, up to frame `frames`.
std::string giftgame(std::uint32_t seed, int frames) {
  std::uint32_t x = seed;
  auto next = [&] {
    x = (x * 1103515245u + 12345u) & 0x7fffffffu;
    return x >> 16;
  };
  const char* const keys[] = {"space", "space", "space", ",", ".", "a", "a", "z"};
  std::string out = "0+ c\n0+ 2\n0+ 0\n0+ enter\n0+ p\n";
  for (int f = 3; f < frames;) {
    if (f % 40 < 6 && f > 20) {
      out += std::to_string(f) + " p\n" + std::to_string(f) + " o\n";
      f += 6;
      continue;
    }
    out += std::to_string(f) + " " + keys[next() % 8] + "\n";
    f += 2 + static_cast<int>(next() % 4);
  }
  return out;
}

TEST(Core, StatesGoOnExactlyInAFreshProcess) {
  Scratch dir;
  // The magic bubble caught in frame 947 of this game: its gift's animation lasts from 109.6 s to
  // 109.8 s, and the state is saved in the middle of it.
  const Headless gift = headless(dir, "gift", giftgame(1, 960));
  const auto giftframes = readtrace(gift.trace);
  ASSERT_GT(giftframes.size(), 947u);
  const Frame& before = giftframes[945];
  const Frame& caught = giftframes[946];
  ASSERT_EQ(before["cryisalive"], 1);
  ASSERT_EQ(caught["cryisalive"], 0);
  ASSERT_GT(caught["t"] - before["t"], 150);
  const long long midgift = runat((before["t"] + caught["t"]) / 2);
  struct Case {
    const char* name;
    std::string script;
    long long save;
    const char* options = "";
    const char* held = "";  // what the frontend still holds at the save, given again after it
  } cases[] = {
      {"menu", "", 40},
      {"death", "0 key p\n", 185},                 // the first death's explosion, 2.9 s to 4 s
      {"pause", "0 key p\n40 down space\n80 up space\n90 key p\n", 150},
      {"held", "0 key p\n40 down space\n130 key .\n200 up space\n", 100, " --fixed-size"},  // a key held
      {"definekeys", "0 key d\n10 key j\n20 key k\n", 25},
      {"gameover", "0 key p\n", 2390},             // the game over's whistle and rumble
      {"gift", gift.drivescript, midgift},
      {"speedentry", "0 key c\n5 key 1\n8 key 2\n12 key backspace\n", 20},  // "1" held
      {"instructions", "0 key i\n", 20},
      {"stick", "0 key p\n10 stick 0 -1\n40 stick 0 -30000\n", 60, "", "0 stick 0 -30000\n"},
      {"f10", "0 key p\n20 key f10\n30 down f10\n", 45},          // a held F10
      {"frame1", "0 key p\n20 down space\n", 200, " --var quazzles_frame_ms=1"},
      {"frame60000", "0 key p\n20 down .\n", 3000, " --var quazzles_frame_ms=60000"},
      {"burst", "0 key p\n30 burst 200\n", 30},  // more keys between two runs than a state keeps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = dir.path(std::string(c.name) + ".state");
    std::string script = c.script, after = "0 load " + state + "\n" + c.held;
    std::istringstream in(c.script);
    for (std::string line; std::getline(in, line);) {
      const long long k = std::stoll(line);
      const std::string action = line.substr(line.find(' '));
      if (k >= c.save) after += std::to_string(k - c.save) + action + "\n";
      // A key typed just before the save goes up just after it, as it did.
      if (k + 1 == c.save && action.starts_with(" key "))
        after += "0 up " + action.substr(5) + "\n";
    }
    script += std::to_string(c.save) + " save " + state + "\n";
    const long long more = 400;
    const std::string a = drive(dir, std::string(c.name) + "-a", script, c.save + more,
                                std::string("--var quazzles_seed=7") + c.options);
    const std::string b = drive(dir, std::string(c.name) + "-b", after, more, c.options);
    const auto sincesave = runs(a + ".runs", true, static_cast<std::size_t>(c.save));
    const auto soundsincesave = samples(a + ".s16", static_cast<std::size_t>(c.save) * rate / fps);
    EXPECT_EQ(runs(b + ".runs", true), sincesave);
    EXPECT_EQ(samples(b + ".s16"), soundsincesave);
    EXPECT_NE(readfile(b + ".log").find("loaded"), std::string::npos);
    // The same state loaded in the process that saved it, 150 runs on.
    const long long later = c.save + 150;
    std::string same = script, shifted = after.substr(after.find('\n') + 1);
    same += std::to_string(later) + " load " + state + "\n";
    std::istringstream again(shifted);
    for (std::string line; std::getline(again, line);)
      same += std::to_string(std::stoll(line) + later) + line.substr(line.find(' ')) + "\n";
    const std::string s = drive(dir, std::string(c.name) + "-s", same, later + more,
                                std::string("--var quazzles_seed=7") + c.options);
    EXPECT_EQ(runs(s + ".runs", true, static_cast<std::size_t>(later)), sincesave);
    EXPECT_EQ(samples(s + ".s16", static_cast<std::size_t>(later) * rate / fps), soundsincesave);
  }
}

TEST(Core, ResetStartsTheProgramAfresh) {
  Scratch dir;
  const auto fresh = runs(drive(dir, "fresh", "0 key p\n20 key a\n", 300) + ".runs");
  const auto reset = runs(drive(dir, "reset", "0 key p\n50 down space\n150 reset\n150 key p\n170 key a\n", 450) + ".runs");
  EXPECT_EQ(std::vector<std::string>(reset.begin() + 150, reset.end()), fresh);
}

TEST(Core, TheMenusQuitClosesTheCore) {
  Scratch dir;
  const std::string out = drive(dir, "quit", "10 key q\n", 100);
  EXPECT_NE(readfile(out + ".log").find("shutdown 10"), std::string::npos);
  EXPECT_EQ(runs(out + ".runs").size(), 11u);
}

// The states of this format: its fields at their fixed places, and the check over the bytes in
// use put right again after a field is set, so that the field itself is what is refused.
struct StateBytes {
  std::string bytes;
  static constexpr std::size_t formatat = 8, usedat = 12, checkat = 16, framemsat = 44,
                               runsat = 48, endedat = 56, momentat = 57;
  std::size_t used() const { return get(usedat, 4); }
  std::size_t wayat() const { return momentat + 4 + get(momentat, 4); }
  std::uint64_t get(std::size_t at, int n) const {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    return v;
  }
  StateBytes set(std::size_t at, std::uint64_t v, int n, bool recheck = true) const {
    StateBytes s = *this;
    for (int i = 0; i < n; ++i) s.bytes[at + i] = static_cast<char>(v >> (8 * i));
    if (recheck) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(s.bytes.data());
      const std::uint64_t c = platform::statecheck({p + 24, s.used() - 24});
      for (int i = 0; i < 8; ++i) s.bytes[checkat + i] = static_cast<char>(c >> (8 * i));
    }
    return s;
  }
};

TEST(Core, BadStatesAreRefusedAndTheGameGoesOn) {
  Scratch dir;
  const std::string goodfile = dir.path("good.state");
  drive(dir, "saver", "0 key p\n30 down space\n100 save " + goodfile + "\n", 101);
  const StateBytes good{readfile(goodfile)};
  ASSERT_EQ(good.bytes.size(), 256u * 1024);
  ASSERT_GT(good.used(), 150'000u);
  // A state of the first format (as 1.0.0 wrote them), its record's sum put right likewise.
  const std::string record = readfile(std::string(QZ_STATES) + "/1.0.0-play.state");
  auto resum = [](std::string s) {
    const std::size_t header = 8 + 4 + 16 + 4 + 4 + 8 + 8 + 8 + 4 + 4;
    std::uint32_t h = 2166136261u;
    const std::size_t count = StateBytes{s}.get(header - 8, 4);
    for (std::size_t i = 0; i < header + 16 * count; ++i)
      if (i < header - 4 || i >= header) h = (h ^ static_cast<std::uint8_t>(s[i])) * 16777619u;
    for (int i = 0; i < 4; ++i) s[header - 4 + i] = static_cast<char>(h >> (8 * i));
    return s;
  };
  auto setrecord = [&](std::size_t at, std::uint64_t v, int n) {
    return resum(StateBytes{record}.set(at, v, n, false).bytes);
  };
  struct Case {
    const char* name;
    std::string state;
    const char* why;
  } cases[] = {
      {"empty", "", "not a saved state"},
      {"other", "GIF89a and more bytes than a header has, of another file altogether.....", "not a saved state"},
      {"later format", good.set(StateBytes::formatat, 3, 4).bytes, "format 3, from a later release"},
      {"cut", good.bytes.substr(0, good.used() - 1), "cut short"},
      {"flipped", good.set(5000, good.get(5000, 1) ^ 4, 1, false).bytes, "damaged"},
      {"tail", good.set(good.used() + 9, 1, 1, false).bytes, "damaged"},
      {"framems", good.set(StateBytes::framemsat, 0, 4).bytes, "contents are damaged"},
      {"ended", good.set(StateBytes::endedat, 2, 1).bytes, "contents are damaged"},
      {"way too long", good.set(good.wayat(), 9, 1).bytes, "contents are damaged"},
      {"way to quit", good.set(good.wayat() + 1, 'q', 1).bytes, "does not lead back"},
      {"runs before its moment", good.set(StateBytes::runsat, 3, 8).bytes, "does not lead back"},
      {"record cut", record.substr(0, 60), "cut short"},
      {"record flipped", StateBytes{record}.set(90, 0x10, 1, false).bytes, "damaged"},
      {"record runs", setrecord(36, 1ull << 40, 8), "out of range"},
      {"record order", setrecord(84, 0xffffffffu, 4), "record is damaged"},
  };
  const std::string script = "0 key p\n20 down space\n60 up space\n";
  const auto plain = runs(drive(dir, "plain", script, 150) + ".runs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = c.name;
    std::replace(file.begin(), file.end(), ' ', '-');
    const std::string bad = dir.write(file + ".state", c.state);
    const std::string out = drive(dir, "bad", script + "40 load " + bad + "\n", 150);
    EXPECT_EQ(runs(out + ".runs"), plain);
    const std::string log = readfile(out + ".log");
    EXPECT_NE(log.find("load refused at run 40"), std::string::npos);
    EXPECT_NE(log.find(std::string("state refused: ")), std::string::npos);
    EXPECT_NE(log.find(c.why), std::string::npos) << log.substr(log.find("state refused"));
  }
  // Every shortening of the bytes in use, and a flipped bit all along the state, are refused
  // alike, and the game goes on; the zeros after the bytes in use may be left off.
  const std::string out = drive(dir, "many", script + "40 loadcuts " + goodfile + " 0 " +
                              std::to_string(good.used()) + " 1\n" + "40 loadflips " + goodfile +
                              " 7\n" + "40 loadcuts " + goodfile + " " +
                              std::to_string(good.used()) + " 262145 30000\n", 150);
  const std::string log = readfile(out + ".log");
  EXPECT_NE(log.find("loadcuts at run 40: took 0 of " + std::to_string(good.used())), std::string::npos);
  EXPECT_NE(log.find("loadflips at run 40: took 0 of 37450"), std::string::npos);
  EXPECT_NE(log.find("loadcuts at run 40: took 3 of 3"), std::string::npos);
  // The last load took a good state of run 100 at run 40: the game went on from there (its
  // space let go of at run 60 of the drive).
  EXPECT_EQ(runs(out + ".runs").back(),
            runs(drive(dir, "goes", "0 load " + goodfile + "\n20 up space\n", 110) + ".runs").back());
}

// The states of every release, kept with the runs that follow their loading: each goes on to
// the very pictures and samples it did when it was made.
TEST(Core, StatesOfEveryReleaseGoOnAsTheyDid) {
  Scratch dir;
  // 1.0.0 kept the record of every input; the snapshots since are of one size.
  for (const char* name : {"1.0.0-menu", "1.0.0-play", "1.0.0-over", "snapshot-play",
                           "snapshot-speed", "snapshot-pause", "snapshot-death"}) {
    SCOPED_TRACE(name);
    const std::string base = std::string(QZ_STATES) + "/" + name;
    std::string script = readfile(base + ".keys");
    script.replace(script.find("STATE"), 5, base + ".state");
    const std::string out = drive(dir, name, script, 400, "--fixed-size");
    EXPECT_EQ(readfile(out + ".runs"), readfile(base + ".runs"));
  }
}

// An hour of play with an input in every run: a stick that jitters by one unit at the menu, a
// long pause ended by a key and then keys in every run, a held button, bursts of keys, and the
// menu's screens; a state is saved after every run, always of one size, and none fails.
TEST(Core, StatesKeepOneSizeThroughAnHourOfPlay) {
  Scratch dir;
  const long long hour = QZ_SANITIZED ? 60LL * 60 * 15 : 60LL * 60 * 60;
  std::ostringstream s;
  std::uint32_t x = 5;
  auto next = [&] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  const char* const keys[] = {"space", ",", ".", "a", "z", "x", "p", "s", "m", "i", "d", "c",
                              "5", "backspace", "enter", "esc", "f10", "up"};
  for (long long k = 0; k < hour; ++k) {
    const long long phase = k * 6 / hour, into = k - phase * hour / 6;
    if (phase == 0) s << k << " stick 0 " << (k % 2 ? 1 : -1) << "\n";       // the menu
    if (phase == 1 && (into == 0 || into == 20)) s << k << " key p\n";       // play, pause
    if (phase == 1 && into > 3000) s << k << " key " << keys[next() % 7] << "\n";
    if (phase == 2) s << k << (k % 600 == 0 ? " pad 0 b down\n" : k % 600 == 599 ? " pad 0 b up\n" : " stick 1 1\n");
    if (phase == 3 && k % 97 == 0) s << k << " burst 40\n";
    if (phase >= 4 && next() % 3 == 0) s << k << " key " << keys[next() % 18] << "\n";
  }
  const std::string out = drive(dir, "hour", s.str(), hour, "--var quazzles_seed=3 --check-states --no-crc");
  const std::string log = readfile(out + ".log");
  EXPECT_EQ(log.find("error:"), std::string::npos) << log.substr(log.find("error:"), 200);
  EXPECT_EQ(log.find("cannot save"), std::string::npos);
  // Between two safe points the game read only a few keys.
  const auto most = log.find("at most ");
  ASSERT_NE(most, std::string::npos);
  EXPECT_LE(std::stoi(log.substr(most + 8)), 64) << log.substr(most, 80);
}

// A frontend that runs ahead shows only some runs' pictures: each it shows is the game's
// picture of that run, never one it was not shown.
TEST(Core, RunningAheadEveryShownPictureIsTheGames) {
  Scratch dir;
  const std::string script = "60 key p\n80 down space\n120 up space\n";
  const auto plain = runs(drive(dir, "plain", script, 300) + ".runs");
  for (const char* ahead : {"2", "5"}) {
    SCOPED_TRACE(ahead);
    const std::string out = drive(dir, "ahead", script, 300, std::string("--var quazzles_seed=7 --hidden-runs ") + ahead);
    const auto shown = runs(out + ".runs");
    const int every = std::stoi(ahead);
    for (std::size_t k = every - 1; k < shown.size(); k += every)
      EXPECT_EQ(shown[k].substr(0, 8), plain[k].substr(0, 8)) << "run " << k;
  }
}

TEST(Core, TheOddOrdersOfAFrontend) {
  Scratch dir;
  const std::string quitfile = dir.path("quit.state"), playfile = dir.path("play.state");
  // A state saved after the menu's quit closes the core again when it is loaded.
  drive(dir, "quit", "10 key q\n12 save " + quitfile + "\n", 14, "--var quazzles_seed=7 --keep-running");
  const std::string reload = drive(dir, "reload", "5 load " + quitfile + "\n", 20);
  EXPECT_NE(readfile(reload + ".log").find("shutdown 5"), std::string::npos);
  // A state offered once the game is unloaded is refused, and no game runs.
  const std::string unload = drive(dir, "unload", "0 key p\n20 save " + playfile + "\n30 unload\n31 load " + playfile + "\n", 40);
  const std::string log = readfile(unload + ".log");
  EXPECT_NE(log.find("state refused: no game is loaded"), std::string::npos);
  EXPECT_NE(log.find("load refused at run 31"), std::string::npos);
}

// The game's variables as the frontend's cheats see them: set between runs, the game takes them.
TEST(Core, SystemMemoryIsTheGamesVariables) {
  Scratch dir;
  // soundon lies at bytes 6 and 7: set to 0 at the menu, the menu redrawn by its m says OFF,
  // as the menu's own s would have made it.
  const std::string poked = drive(dir, "poked", "5 ram 6 0\n10 key m\n", 20);
  const std::string toggled = drive(dir, "toggled", "5 key s\n10 key m\n", 20);
  EXPECT_EQ(pngrgb(poked + ".png"), pngrgb(toggled + ".png"));
  EXPECT_NE(pngrgb(poked + ".png"), pngrgb(drive(dir, "plain", "10 key m\n", 20) + ".png"));
  EXPECT_EQ(readfile(poked + ".log").find("no system memory"), std::string::npos);
}

TEST(Core, InfoFileNamesTheCoreAndItsVersion) {
  const std::string info = readfile(QZ_CORE_INFO);
  for (const std::string& line : std::vector<std::string>{"display_name = \"Quazzles\"", "supports_no_game = \"true\"", "license = \"Expat\"",
        "categories = \"Game\"", "savestate = \"true\"", "savestate_features = \"deterministic\"",
        "display_version = \"" + changelogversion().substr(0, changelogversion().find('-')) + "\""})
    EXPECT_NE(info.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace qz::test
