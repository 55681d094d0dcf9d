// The frame loop's own steps, on a prepared state in a headless session.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "platform/host.h"
#include "platform/harness/keyscript.h"
#include "platform/core/runtime.h"
#include "platform/services.h"
#include "ship/ship.h"
#include "support/harness.h"
#include "support/session.h"

namespace {

void press(int code) {
  qz::host::typekeys({code});
  qz::keyactions();
  qz::wrapdirection();
}

TEST(FrameLoop, TurningWrapsRound) {
  struct Case {
    qz::Int from;
    int key;
    qz::Int to;
  };
  const Case cases[] = {{1, ',', 8}, {8, '.', 1}, {4, ',', 3}, {4, '.', 5}, {2, ',', 1},
                        {7, '.', 8}};
  for (const auto& c : cases) {
    qz::test::starttest();
    qz::p = c.from;
    press(c.key);
    EXPECT_EQ(qz::p, c.to) << c.from << " " << static_cast<char>(c.key);
  }
}

TEST(FrameLoop, DampeningTakesOneUnitAFrameBeforeTheMove) {
  struct Case {
    qz::Int xx, yy;
    std::vector<std::pair<int, int>> moves;  // how far the ship goes in each frame
  };
  const Case cases[] = {
      {3, -2, {{2, -1}, {1, 0}, {0, 0}, {0, 0}}},
      {2, 0, {{1, 0}, {0, 0}}},  // a single thrust from rest
      {-2, 2, {{-1, 1}, {0, 0}}},
      {1, -1, {{0, 0}}},
      {-1, 1, {{0, 0}}},
      {0, 0, {{0, 0}}},
  };
  for (const auto& c : cases) {
    qz::test::starttest();
    qz::dragon = 1;
    qz::xx = c.xx;
    qz::yy = c.yy;
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const int x0 = qz::x, y0 = qz::y;
      qz::dampen();
      qz::moveship();
      EXPECT_EQ(qz::x - x0, c.moves[i].first) << c.xx << "," << c.yy << " frame " << i;
      EXPECT_EQ(qz::y - y0, c.moves[i].second) << c.xx << "," << c.yy << " frame " << i;
    }
  }
}

TEST(FrameLoop, MoveWrapsWithinTheField) {
  struct Case {
    qz::Int x, y, xx, yy, tox, toy;
  };
  const Case cases[] = {
      {9, 200, 0, 0, 540, 200},   {541, 200, 0, 0, 10, 200}, {10, 200, 0, 0, 10, 200},
      {540, 200, 0, 0, 540, 200}, {275, 9, 0, 0, 275, 450},  {275, 451, 0, 0, 275, 10},
      {275, 10, 0, 0, 275, 10},   {275, 450, 0, 0, 275, 450}, {535, 445, 10, 10, 10, 10},
      {12, 12, -3, -3, 540, 450}, {11, 449, -1, 1, 10, 450},
  };
  for (const auto& c : cases) {
    qz::test::starttest();
    qz::x = c.x;
    qz::y = c.y;
    qz::xx = c.xx;
    qz::yy = c.yy;
    qz::moveship();
    EXPECT_EQ(qz::x, c.tox) << c.x << "," << c.y;
    EXPECT_EQ(qz::y, c.toy) << c.x << "," << c.y;
  }
}

// Hits quicken the beat; the tick puts the step back to 4.
TEST(FrameLoop, HeartbeatTickResetsTheStep) {
  struct Case {
    float sflag, cflag, after, step;
  };
  for (Case c : {Case{0.0f, 6.5f, 16.0f, 4.0f}, Case{-1.5f, 5.0f, 16.0f, 4.0f},
                 Case{0.5f, 6.5f, -6.0f, 6.5f}}) {
    qz::test::starttest();
    qz::sflag = c.sflag;
    qz::cflag = c.cflag;
    qz::heartbeat();
    EXPECT_EQ(qz::sflag, c.after) << c.sflag << " " << c.cflag;
    EXPECT_EQ(qz::cflag, c.step) << c.sflag << " " << c.cflag;
  }
}

TEST(FrameLoop, HeartbeatTicksInTheSixthFrameThenEveryFifth) {
  for (qz::Int on : {1, 0}) {
    qz::test::starttest();
    qz::soundon = on;
    const float expect[] = {16, 12, 8, 4, 0, 16, 12, 8, 4, 0, 16, 12, 8, 4, 0, 16};
    std::vector<int> tickframes;
    std::size_t heard = 0;
    for (int frame = 1; frame <= 16; ++frame) {
      const double t = qz::host::clockms();
      qz::heartbeat();
      EXPECT_EQ(qz::sflag, expect[frame - 1]) << frame;
      const auto tones = qz::host::tones();
      if (tones.size() > heard) {
        ASSERT_EQ(tones.size(), heard + 2);
        EXPECT_EQ(tones[heard].t, t);
        EXPECT_EQ(tones[heard].hz, 100);
        EXPECT_EQ(tones[heard + 1].t, t + 5);  // a 5 ms tick
        EXPECT_EQ(tones[heard + 1].hz, 0);
        tickframes.push_back(frame);
        heard = tones.size();
      }
    }
    if (on == 1) {
      EXPECT_EQ(tickframes, (std::vector<int>{6, 11, 16}));
    } else {
      EXPECT_TRUE(tickframes.empty());
    }
  }
}

// Phasing and the shield count down a frame at a time; each warns as it reaches 1 and ends in
// the frame after it has reached 0.
TEST(FrameLoop, CountdownsWarnAsTheyReachOne) {
  using T = std::vector<std::pair<double, int>>;
  struct Case {
    const char* what;
    qz::Int invis, shields, soundon;
    T tones;
    qz::Int invisafter, dietoggle, shieldsafter, shieldon;
  };
  const T beeps{{0, 400},   {20, 0},  {120, 400}, {140, 0}, {240, 400},
                {260, 0},   {360, 400}, {380, 0}, {480, 400}, {500, 0}};
  const Case cases[] = {
      {"phasing reaches 1", 2, 0, 1, {{0, 1000}, {50, 500}, {90, 0}}, 1, 1, 0, 0},
      {"phasing reaches 1 silently", 2, 0, 0, {}, 1, 1, 0, 0},
      {"phasing from 1 to 0", 1, 0, 1, {}, 0, 1, 0, 0},
      {"phasing over", 0, 0, 1, {}, 0, 0, 0, 0},
      {"the shield reaches 1", 0, 2, 1, beeps, 0, 0, 1, 1},
      {"the shield reaches 1 silently", 0, 2, 0, {}, 0, 0, 1, 1},
      {"the shield from 1 to 0", 0, 1, 1, {}, 0, 0, 0, 1},
      {"the shield over", 0, 0, 1, {}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::starttest();
    qz::invis = c.invis;
    qz::dietoggle = 1;
    qz::shields = c.shields;
    qz::shieldon = 1;
    qz::soundon = c.soundon;
    qz::timers();
    EXPECT_EQ(qz::test::timeline(), c.tones);
    EXPECT_EQ(qz::invis, c.invisafter);
    EXPECT_EQ(qz::dietoggle, c.dietoggle);
    EXPECT_EQ(qz::shields, c.shieldsafter);
    EXPECT_EQ(qz::shieldon, c.shieldon);
  }
}

TEST(FrameLoop, AlienEntryWeightWrapsAtSixteenBits) {
  struct Case {
    qz::Int alienstep;
    qz::Int livalien;
  };
  // 32765 + 2 beats every draw of 1..950; 32766 + 2 wraps below all of them
  for (const Case c : {Case{32765, 1}, Case{32766, 0}}) {
    qz::test::starttest();
    qz::alienstep = c.alienstep;
    qz::visitors();
    EXPECT_EQ(qz::livalien, c.livalien) << c.alienstep;
  }
}

// An arrow given at Define Keys leaves an action on 0. That action waits for a key really read
// as 0 (the first code of an extended key): a frame without a key leaves k at 0 and does
// nothing. A key given to two actions does both, in the table's order.
TEST(FrameLoop, ShipKeysActOnlyOnAKeyRead) {
  struct Case {
    const char* what;
    qz::Char* action;       // the key set to `key`
    int key;
    std::vector<int> typed;  // nothing, or the key read in this frame
    qz::Int p, xx, yy, fircount;
    bool jumped;
  };
  const Case cases[] = {
      {"left on 0, no key", &qz::keyleft, 0, {}, 1, 0, 0, 0, false},
      {"right on 0, no key", &qz::keyright, 0, {}, 1, 0, 0, 0, false},
      {"hyper on 0, no key", &qz::keyhyper, 0, {}, 1, 0, 0, 0, false},
      {"thrust on 0, no key", &qz::keythrust, 0, {}, 1, 0, 0, 0, false},
      {"reverse on 0, no key", &qz::keyreverse, 0, {}, 1, 0, 0, 0, false},
      {"fire on 0, no key", &qz::keyfire, 0, {}, 1, 0, 0, 0, false},
      {"left on 0, 0 read", &qz::keyleft, 0, {0}, 8, 0, 0, 0, false},
      {"thrust on 0, 0 read", &qz::keythrust, 0, {0}, 1, 0, -2, 0, false},
      {"fire on 0, 0 read", &qz::keyfire, 0, {0}, 1, 0, 0, 1, false},
      {"hyper on 0, 0 read", &qz::keyhyper, 0, {0}, 1, 0, 0, 0, true},
      {"right and fire both on space", &qz::keyright, ' ', {' '}, 2, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::starttest();
    qz::soundon = 0;
    qz::pos();
    *c.action = static_cast<qz::Char>(c.key);
    qz::host::typekeys(c.typed);
    qz::keyactions();
    qz::wrapdirection();
    EXPECT_EQ(qz::p, c.p);
    EXPECT_EQ(qz::xx, c.xx);
    EXPECT_EQ(qz::yy, c.yy);
    EXPECT_EQ(qz::fircount, c.fircount);
    EXPECT_EQ(qz::x != 275 || qz::y != 200, c.jumped);
    if (c.fircount == 1) {
      EXPECT_EQ(qz::nn[0], c.p == 2 ? 15 : 0) << "fired along the heading just turned to";
      EXPECT_EQ(qz::mm[0], -15);
    }
  }
}

// Step 20: fewer than 6 bubbles, and d counts down from 14000 to 0, whatever it held.
TEST(FrameLoop, IdleLoopOnAThinField) {
  for (qz::Int bubbles : {5, 6}) {
    qz::test::starttest();
    qz::rockunt = bubbles;
    qz::d = -5;
    qz::idle();
    EXPECT_EQ(qz::d, bubbles < 6 ? 0 : -5) << bubbles;
  }
}

// The ship is drawn in step 10 and stands on the screen through the wait of step 11; step 21
// erases it again before the frame ends.
TEST(FrameLoop, TheShipShowsThroughTheWait) {
  qz::test::starttest();
  auto& r = qz::platform::runtime();
  r.lastframe = 2;
  qz::platform::Script script;
  std::string error;
  ASSERT_TRUE(qz::platform::parsescript("0+ p\n", "keys", script, error)) << error;
  r.script.load(std::move(script.keys));  // for the menu, past its flush
  const auto& stills = qz::test::film();
  try {
    qz::main();
  } catch (const qz::host::Left&) {
  }
  ASSERT_EQ(qz::host::framenumber(), 2);
  int shown = 0;
  for (const auto& st : stills) shown += st.at(275, 190) == 15 && st.at(267, 210) == 15;
  EXPECT_EQ(shown, 2) << "the nose and a tail corner, in the wait of each frame";
  EXPECT_EQ(qz::host::pixel(275, 190), 0);
}

TEST(FrameLoop, EscapeTakesEveryLife) {
  qz::test::starttest();
  press(27);
  EXPECT_EQ(qz::k, 27);
  EXPECT_EQ(qz::man, 0);
}

TEST(FrameLoop, SSwitchesTheSound) {
  qz::test::starttest();
  press('s');
  EXPECT_EQ(qz::soundon, 0);
  press('s');
  EXPECT_EQ(qz::soundon, 1);
}

TEST(FrameLoop, OneKeyAFrame) {
  qz::test::starttest();
  qz::host::typekeys({'.', '.'});
  qz::keyactions();
  EXPECT_EQ(qz::p, 2);
  EXPECT_EQ(qz::kbhit(), 1);  // the other waits for the next frame
}

// Caps Lock gives the upper-case letters, which match none of the game's keys.
TEST(FrameLoop, CapitalLettersDoNothing) {
  for (int key : {'A', 'Z', 'X', 'P', 'S'}) {
    qz::test::starttest();
    press(key);  // a pause would wait for a key here, and there is none
    EXPECT_EQ(qz::k, key);
    EXPECT_EQ(qz::p, 1);
    EXPECT_EQ(qz::xx, 0);
    EXPECT_EQ(qz::yy, 0);
    EXPECT_EQ(qz::x, 275);
    EXPECT_EQ(qz::y, 200);
    EXPECT_EQ(qz::soundon, 1);
    EXPECT_EQ(qz::man, 9);
    EXPECT_EQ(qz::fircount, 0);
    EXPECT_TRUE(qz::host::tones().empty()) << static_cast<char>(key);
    EXPECT_EQ(qz::host::clockms(), 0);
  }
}

// A clock that the test moves: the drawing takes the time the test says, as a slow machine's
// would, and a wait for a key lasts keyms before the key comes.
class Slow final : public qz::platform::Backend {
 public:
  qz::platform::Micros now() const override { return now_; }
  void waituntil(qz::platform::Micros t) override { now_ = std::max(now_, t); }
  bool waitkey() override {
    now_ += keyms * 1000;
    qz::platform::runtime().keyboard.type(' ');
    return true;
  }
  void draw(int ms) { now_ += ms * 1000; }
  int keyms = 0;

 private:
  qz::platform::Micros now_ = 0;
};

TEST(FrameLoop, EachFrameLastsItsBaseFrameTimeItsOwnWaitsAndThenSpeederMs) {
  // Step 11 makes the frame's drawing up to the base frame time (66 ms), counting neither the
  // waits made before it in the frame nor those after the previous step 11, and then waits
  // speeder ms. A frame that draws for longer than the base gets no more of it.
  struct Step {
    int drawn;    // ms of drawing before step 11
    int before;   // ms waited before step 11: a delay, then as long for a key
    qz::Int ms;   // speeder
    int after;    // ms waited after step 11
    double then;  // the clock after step 11
  };
  const std::vector<std::vector<Step>> cases{
      {{0, 0, 0, 0, 66}, {0, 0, 0, 0, 132}, {0, 0, 0, 0, 198}},
      {{0, 0, 30, 0, 96}, {0, 0, 30, 0, 192}},
      {{0, 0, 100, 0, 166}, {0, 0, 100, 0, 332}},
      {{0, 0, 999, 0, 1065}, {0, 0, 999, 0, 2130}},
      // waits before step 11: a level advance, a warning, the alien's entry
      {{0, 0, 0, 0, 66}, {0, 30, 0, 0, 162}, {0, 100, 0, 0, 328}, {0, 0, 0, 0, 394}},
      {{0, 1500, 0, 0, 1566}, {0, 5, 0, 0, 1637}},
      // waits after it: a heartbeat tick, a thrust, hyperspace, a death, the pause
      {{0, 0, 0, 5, 66}, {0, 0, 0, 300, 137}, {0, 0, 0, 0, 503}, {0, 0, 0, 0, 569}},
      {{0, 0, 10, 30, 76}, {0, 60, 10, 0, 242}, {0, 0, 10, 0, 318}},
      // the drawing itself: made up to the base, or longer and not made up
      {{0, 0, 0, 0, 66}, {20, 0, 0, 0, 132}, {80, 0, 20, 0, 232}, {0, 0, 20, 0, 318}},
      {{0, 0, 0, 0, 66}, {30, 50, 0, 40, 182}, {10, 0, 0, 0, 288}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (bool forkey : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "case " << i << (forkey ? ", waited for a key" : ""));
      qz::test::starttest();
      auto slow = std::make_unique<Slow>();
      Slow& clock = *slow;
      qz::platform::runtime().backend = std::move(slow);
      auto wait = [&](int ms) {
        if (forkey) {
          clock.keyms = ms;
          qz::getch();
        } else {
          qz::delay(static_cast<std::uint16_t>(ms));
        }
      };
      for (const auto& f : cases[i]) {
        clock.draw(f.drawn);
        wait(f.before);
        qz::framedelay(f.ms);
        EXPECT_EQ(qz::host::clockms(), f.then);
        wait(f.after);
      }
    }
  }
}

// The keys that set the sound and the speed at the menu, then play.
std::string menukeys(int soundon, int speed, const std::string& play) {
  std::string keys = soundon == 1 ? "" : "0+ s\n";
  if (speed != 0) {
    keys += "0+ c\n";
    for (char digit : std::to_string(speed)) keys += std::string("0+ ") + digit + "\n";
    keys += "0+ enter\n";
  }
  return keys + play;
}

// Whole games from the menu, sound on and off, speed 0, 30 and 100: the frame of each event
// lasts its base time (66 ms), its own waits and speeder ms, and so does the frame after it,
// whose base nothing of the event has taken. The speed sets how long a magic bubble stays, and
// the sound's loops share the game's counters, so the games part ways: each frame is found in
// its own game's trace.
TEST(FrameLoop, EveryFrameOfAGameLastsItsBaseItsOwnWaitsAndSpeederMs) {
  using Frames = std::vector<qz::test::Frame>;
  struct Case {
    const char* what;
    int seed[2];  // with the sound on, and off
    std::string keys;
    int frames;
    bool (*found)(const Frames& fr, std::size_t i, int frame);
    int frame;
    int (*own)(int snd, int s);  // what the frame waits besides its base and speeder
  };
  auto numbered = [](const Frames& fr, std::size_t i, int frame) {
    return fr[i]["frame"] == frame;
  };
  // the first death, with the alien on the field as it came (frame 1) or not (frame 0)
  auto death = [](const Frames& fr, std::size_t i, int alien) {
    return fr[i]["man"] < fr[i - 1]["man"] && fr[i - 1]["livalien"] == alien;
  };
  auto advance = [](const Frames& fr, std::size_t i, int) {
    return fr[i]["level"] > fr[i - 1]["level"];
  };
  // The explosion's 20 bangs and 40 rings; each step of the death wait, a frame of the field;
  // the alien's warp-out, 20 whistles and 20 stars' steps.
  static constexpr auto explosion = [](int snd, int s) { return 100 * snd + 40 * (s / 20); };
  static constexpr auto step = [](int s) { return 66 + s; };
  static constexpr auto warp = [](int snd, int s) {
    return 200 * snd + 20 * (s / 20) + 20 * (s / 30);
  };
  const std::string play = "0+ p\n4 p\n4+ i\n8 a\n13 x\n";
  std::string fire = "0+ p\n";  // every third frame, turning right every seventh
  for (int f = 3; f < 900; f += 3) {
    fire += std::to_string(f) + " space\n";
    if (f % 7 == 0) fire += std::to_string(f) + " .\n";
  }
  const Case cases[] = {
      {"an ordinary frame", {3, 3}, play, 20, numbered, 2, [](int, int) { return 0; }},
      {"a pause, the shield raised", {3, 3}, play, 20, numbered, 4,
       [](int snd, int) { return 880 * snd; }},
      {"a heartbeat tick", {3, 3}, play, 20, numbered, 6, [](int snd, int) { return 5 * snd; }},
      {"a thrust", {3, 3}, play, 20, numbered, 8, [](int snd, int) { return 30 * snd; }},
      {"a hyperspace jump", {3, 3}, play, 20, numbered, 13,
       [](int snd, int s) { return snd == 1 ? 300 : 30 * (s / 20); }},
      {"a death", {1, 1}, "0+ p\n", 60, death, 0,
       [](int snd, int s) { return explosion(snd, s) + 15 * step(s); }},
      {"a death, the alien on the field for all 15 steps", {27, 27}, "0+ p\n", 120, death, 1,
       [](int snd, int s) { return explosion(snd, s) + 15 * step(s) + warp(snd, s); }},
      {"a death, the alien pushed off in 5 steps", {41, 41}, "0+ p\n", 60, death, 1,
       [](int snd, int s) { return explosion(snd, s) + 5 * step(s) + warp(snd, s); }},
      // with the sound on a shot is fired in that frame: 20 buzzes of 1 ms
      {"a level advance", {61, 100}, fire, 900, advance, 0,
       [](int snd, int) { return 1500 + (250 + 20) * snd; }},
  };
  qz::test::Scratch dir;
  for (const Case& c : cases) {
    for (int snd : {1, 0}) {
      for (int s : {0, 30, 100}) {
        SCOPED_TRACE(::testing::Message() << c.what << ", sound " << snd << ", speed " << s);
        const auto r = qz::test::run(
            {"--headless", "--seed", std::to_string(c.seed[1 - snd]), "--keys",
             dir.write("keys", menukeys(snd, s, c.keys)), "--frames", std::to_string(c.frames),
             "--trace", dir.path("t")});
        ASSERT_EQ(r.status, 0) << r.err;
        const Frames fr = qz::test::readtrace(dir.path("t"));
        std::size_t i = 1;
        while (i + 1 < fr.size() && !c.found(fr, i, c.frame)) ++i;
        ASSERT_LT(i + 1, fr.size()) << "not in the game";
        EXPECT_EQ(fr[i]["soundon"], snd);
        EXPECT_EQ(fr[i]["speeder"], s);
        EXPECT_EQ(fr[i]["t"] - fr[i - 1]["t"], 66 + c.own(snd, s) + s)
            << "frame " << fr[i]["frame"];
        EXPECT_EQ(fr[i + 1]["t"] - fr[i]["t"], 66 + s) << "the frame after";
      }
    }
  }
}

}  // namespace
