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
  } cases[] = {
      {"menu", "", 40},
      {"death", "0 key p\n", 185},                 // the first death's explosion, 2.9 s to 4 s
      {"pause", "0 key p\n40 down space\n80 up space\n90 key p\n", 150},
      {"held", "0 key p\n40 down space\n130 key .\n200 up space\n", 100, " --fixed-size"},  // a key held
      {"definekeys", "0 key d\n10 key j\n20 key k\n", 25},
      {"gameover", "0 key p\n", 2390},             // the game over's whistle and rumble
      {"gift", gift.drivescript, midgift},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = dir.path(std::string(c.name) + ".state");
    std::string script = c.script, after = "0 load " + state + "\n";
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
    EXPECT_EQ(runs(b + ".runs", true), runs(a + ".runs", true, static_cast<std::size_t>(c.save)));
    EXPECT_EQ(samples(b + ".s16"), samples(a + ".s16", static_cast<std::size_t>(c.save) * rate / fps));
    EXPECT_NE(readfile(b + ".log").find("loaded"), std::string::npos);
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

TEST(Core, BadStatesAreRefusedAndTheGameGoesOn) {
  Scratch dir;
  const std::string good = dir.path("good.state");
  drive(dir, "saver", "0 key p\n30 down space\n100 save " + good + "\n", 101);
  const std::string bytes = readfile(good);
  ASSERT_GT(bytes.size(), 100u);
  // FNV-1a over the header before its sum and the record after it.
  auto resum = [](std::string s) {
    const std::size_t header = 8 + 4 + 16 + 4 + 4 + 8 + 8 + 8 + 4 + 4;
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (i < header - 4 || i >= header) h = (h ^ static_cast<std::uint8_t>(s[i])) * 16777619u;
    for (int i = 0; i < 4; ++i) s[header - 4 + i] = static_cast<char>(h >> (8 * i));
    return s;
  };
  auto set = [&](std::size_t at, std::uint64_t v, int n) {
    std::string s = bytes;
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  struct Case {
    const char* name;
    std::string state;
    const char* why;
  } cases[] = {
      {"empty", "", "not a saved state"},
      {"other", "GIF89a and more bytes than a header has, of another file altogether.....", "not a saved state"},
      {"format", resum(set(8, 2, 4)), "format 2"},
      {"build", resum(set(12, 0x39392e39, 4)), "version"},
      {"cut", bytes.substr(0, bytes.size() - 5), "cut short"},
      {"header", bytes.substr(0, 40), "not a saved state"},
      {"flipped", set(bytes.size() - 3, static_cast<std::uint8_t>(bytes[bytes.size() - 3]) ^ 0x10, 1), "damaged"},
      {"runs", resum(set(36, 1ull << 40, 8)), "out of range"},
      {"framems", resum(set(32, 0, 4)), "out of range"},
      {"order", resum(set(84, 0xffffffffu, 4)), "record is damaged"},
      {"kind", resum(set(72, 9, 1)), "record is damaged"},
  };
  const std::string script = "0 key p\n20 down space\n60 up space\n";
  const auto plain = runs(drive(dir, "plain", script, 150) + ".runs");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = dir.write(std::string(c.name) + ".state", c.state);
    const std::string out = drive(dir, c.name, script + "40 load " + bad + "\n", 150);
    EXPECT_EQ(runs(out + ".runs"), plain);
    const std::string log = readfile(out + ".log");
    EXPECT_NE(log.find("load refused at run 40"), std::string::npos);
    EXPECT_NE(log.find(std::string("state refused: ")), std::string::npos);
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
  }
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
